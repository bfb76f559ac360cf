#include "engine/support/hob.h"

namespace kova::engine {
namespace {

const efi::HobGenericHeader* HobList = nullptr;

const efi::HobGenericHeader* Next(const efi::HobGenericHeader* hob) {
  return reinterpret_cast<const efi::HobGenericHeader*>(reinterpret_cast<const uint8_t*>(hob) + hob->hob_length);
}

}  // namespace

void SetHobList(const efi::HobGenericHeader* list) { HobList = list; }

Result<const efi::HobGenericHeader*> GetNextHobOfType(uint16_t, const efi::HobGenericHeader* hob) {
  if (!hob) return Status::kInvalidParameter;
  // A record of length 0 would never lead on; the list is taken to end there.
  while (hob->hob_type != efi::hob_type::kEndOfHobList && hob->hob_length != 0) {
    hob = Next(hob);
    if (hob->hob_type == efi::hob_type::kUefiCapsule) return hob;
  }
  return Status::kNotFound;
}

}  // namespace kova::engine
