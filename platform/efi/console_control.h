#pragma once
// The console-control protocol of older firmware: switches the console between text and graphics and locks keyboard
// input behind a password. Current firmware no longer has it, so a board supplies it where it is wanted.

#include "platform/efi/base.h"

namespace kova::efi {

enum class ConsoleScreenMode : uint32_t { kText = 0, kGraphics = 1 };

struct ConsoleControlProtocol {
  static constexpr Guid kGuid = {0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};

  Status(EFIAPI* get_mode)(ConsoleControlProtocol* self, ConsoleScreenMode* mode, bool* gop_uga_exists,
                           bool* std_in_locked);
  Status(EFIAPI* set_mode)(ConsoleControlProtocol* self, ConsoleScreenMode mode);
  Status(EFIAPI* lock_std_in)(ConsoleControlProtocol* self, Char16* password);
};
static_assert(sizeof(ConsoleControlProtocol) == 24);

}  // namespace kova::efi
