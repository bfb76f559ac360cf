#pragma once
// The board's setup form set and the forms in it that the engine and the POST flow know by their ids: the menu root,
// whose references are the tabs, the tabs themselves, and one more form that is never a tab.

#include <cstdint>

#include "platform/efi/base.h"

namespace kova::engine {

inline constexpr efi::Guid kSetupFormSetGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

namespace setup_form {
inline constexpr uint16_t kMenuRoot = 0x2711;
inline constexpr uint16_t kFavorites = 0x2713;
inline constexpr uint16_t kMain = 0x2714;
inline constexpr uint16_t kTuning = 0x2719;
inline constexpr uint16_t kAdvanced = 0x271A;
inline constexpr uint16_t kMonitor = 0x271D;
inline constexpr uint16_t kBoot = 0x271F;
inline constexpr uint16_t kTools = 0x2721;
inline constexpr uint16_t kExit = 0x2722;
// Beyond the exit tab: kept out of the tab bar like the menu root.
inline constexpr uint16_t kBeyondExit = 0x2723;
}  // namespace setup_form

}  // namespace kova::engine
