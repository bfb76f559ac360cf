#pragma once
// The settings profiles' contract between the setup's profile page and the board that opens it: the page finds,
// reads and writes the files; the board alone knows what a profile holds. The board hands the page a
// ProfileCallback through the UI service's LaunchProfilePage.

#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

enum class ProfileMode : uint64_t {
  // `size` and `buffer` hold the whole file that was read; the board takes the settings from it.
  kLoad = 0,
  // The board fills `size` and `buffer` with the image to write: a pool buffer, which the page frees.
  kSave = 1,
};

// What a load answers; any other value is a failure without a reason to show.
namespace profile_result {
inline constexpr int64_t kLoaded = 0;
inline constexpr int64_t kDamaged = -1;
inline constexpr int64_t kOtherPlatform = -2;
inline constexpr int64_t kOtherProcessor = -3;
// A save's answers: its image is in `buffer`, or it made none.
inline constexpr int64_t kSaved = 0;
inline constexpr int64_t kFailed = -4;
}  // namespace profile_result

using ProfileCallback = int64_t(EFIAPI*)(uint64_t mode, uint64_t* size, void** buffer);

}  // namespace kova::board
