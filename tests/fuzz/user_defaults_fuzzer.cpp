// The user-defaults image (variable 3) as NVRAM hands it over: its records are read up to the first one that does
// not fit, and none reaches past the image.
#include <cstddef>
#include <cstdint>

#include "engine/settings/user_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView image(data, size);
  for (const auto& record : kova::engine::ParseUserDefaults(image)) {
    if (record.value.size() > size) __builtin_trap();
  }
  return 0;
}
