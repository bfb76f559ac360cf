#pragma once
// The board's settings profiles: what the setup's profile page saves to and loads from a USB drive. A profile is
// an image of the board's own settings variables as they are being edited ("Setup", the fans' "Breeze" and
// "BreezeConfig", the O.C. store), tagged with the board's model and the processor family, and closed by a CRC-32.
// A load checks the whole image before it changes any setting, and then writes the settings into the setup's
// variable cache, so that they show at once and reach NVRAM with the next save.
//
// The image, little endian:
//   0   "KOVAPRF\0"
//   8   u16 format (1), u16 the number of settings
//   12  u32 the image's size, CRC included
//   16  the model, 32 ASCII bytes padded with 0
//   48  u32 the processor family (CPUID leaf 1, base plus extended), u32 0
//   56  each setting: GUID, u16 the name's length in characters, u16 0, u32 the data's size, the name (UTF-16,
//       no terminator), the data
//   end u32 the CRC-32 of every byte before it

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/board/profile_callback.h"
#include "platform/efi/base.h"
#include "platform/hardware.h"

namespace kova::board {

struct ProfileTags {
  std::string model;
  uint32_t processor_family = 0;
};

struct ProfileSetting {
  std::u16string name;
  efi::Guid guid{};
  Bytes data;
};

// The processor family of a CPUID leaf 1: the base family, plus the extended family when the base is 0xF.
uint32_t ProcessorFamily(const CpuidResult& leaf1);
// This board's tags: the build's model and the running processor.
ProfileTags CurrentProfileTags();

Bytes MakeProfileImage(const ProfileTags& tags, std::span<const ProfileSetting> settings);

struct ProfileContents {
  int64_t result = profile_result::kDamaged;  // one of profile_result
  std::vector<ProfileSetting> settings;       // only when loaded
};
// Reads a profile made for `tags`: damaged (short, foreign format, wrong sizes or CRC, a setting twice or one that
// profiles never hold), another platform (model), another processor family, or loaded.
ProfileContents ReadProfileImage(ByteView image, const ProfileTags& tags);

// The ProfileCallback that the board hands the profile page. A load whose settings do not match the cached
// variables' sizes (a profile of another firmware layout) is another platform's, and changes nothing.
int64_t EFIAPI AnswerProfileCallback(uint64_t mode, uint64_t* size, void** buffer);

// Opens the profile page through the setup's UI service; EFI_NOT_FOUND when setup does not run.
Status OpenProfilePage();

}  // namespace kova::board
