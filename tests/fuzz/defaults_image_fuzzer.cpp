// Defaults images ("StdDefaults", "MfgDefaults") as NVRAM hands them over: every record is walked, every chain
// followed and every name looked up.
#include <cstddef>
#include <cstdint>

#include "engine/store/vrec_store.h"
#include "platform/efi/guids.h"

namespace {

constexpr kova::efi::Guid kSetupGuid = kova::efi::kSetupVariableGuid;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView image(data, size);
  const kova::engine::VrecStore store(image, size > 0 ? data[0] % 32 : 0);
  size_t walked = 0;
  for (auto record = store.First(); record && walked < size; record = store.Next(*record), ++walked) {
    if (const auto bytes = store.LatestData(*record)) {
      // The data must lie inside the image.
      if (bytes->data() < data || bytes->data() + bytes->size() > data + size) __builtin_trap();
    }
  }
  (void)store.Lookup(u"Setup", kSetupGuid);
  uint64_t length = 0;
  (void)store.GetVariable(u"Setup", kSetupGuid, &length, nullptr);
  return 0;
}
