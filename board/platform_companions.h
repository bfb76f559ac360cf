#pragma once
// The platform's small companions of the boot that the board's policy handlers call: a notice before boot, before
// and after each launch and at each POST key poll, and a recovery loader request. A real board's are its chipset's;
// these count the calls and log the first of each, so they would only confuse a user of the machine and stay off
// unless a test asks: the machine file "opt/kova/platform-companions" turns them on, its first line naming the
// directory under "EFI\" of a recovery loader that the fixed drives are searched for (none when empty).

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/status.h"

namespace kova::board {

struct CompanionCalls {
  uint32_t before_boot = 0;
  uint32_t before_launch = 0;
  uint32_t after_launch = 0;
  uint32_t key_polls = 0;
  uint32_t recovery_records = 0;
};

// Without a directory the machine file decides (EFI_NOT_STARTED when there is none); the host's tests hand one in,
// empty for no recovery request.
Status InstallPlatformCompanions(std::optional<std::u16string_view> recovery_directory = std::nullopt);
// Takes the companions and the reset request off again (for the host tests).
void RemovePlatformCompanions();
const CompanionCalls& PlatformCompanionCalls();

// Another driver's request for a reset, which the POST logo stage takes: with the machine file
// "opt/kova/reset-request" a cold reset is asked once, and the start after it finds the request answered (the
// variable "KovaResetAsked" tells the two starts apart). EFI_NOT_STARTED without the file.
Status InstallResetRequest();

}  // namespace kova::board
