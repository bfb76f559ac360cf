#include "board/console_control.h"

#include <string_view>

#include "kova/build_settings.h"
#include "platform/efi/console_control.h"
#include "platform/efi/graphics_output.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

// Only the board's own password locks the console, and it unlocks it again. The lock is a state that callers read
// back: the board's keyboard never withholds keys, so a lock left behind cannot leave the machine deaf.
std::u16string_view PasswordOf(const efi::Char16* password) {
  if (password == nullptr) return {};
  size_t length = 0;
  while (length <= std::size(settings::kConsoleLockPassword) && password[length] != 0) ++length;
  return {reinterpret_cast<const char16_t*>(password), length};
}

struct ConsoleControl {
  efi::ConsoleControlProtocol protocol;
  efi::ConsoleScreenMode mode = efi::ConsoleScreenMode::kText;
  bool locked = false;
};

Status EFIAPI GetMode(efi::ConsoleControlProtocol* self, efi::ConsoleScreenMode* mode, bool* gop_exists,
                      bool* std_in_locked);
Status EFIAPI SetMode(efi::ConsoleControlProtocol* self, efi::ConsoleScreenMode mode);
Status EFIAPI LockStdIn(efi::ConsoleControlProtocol* self, efi::Char16* password);

ConsoleControl console{{&GetMode, &SetMode, &LockStdIn}};

Status EFIAPI GetMode(efi::ConsoleControlProtocol*, efi::ConsoleScreenMode* mode, bool* gop_exists,
                      bool* std_in_locked) {
  if (mode == nullptr) return Status::kInvalidParameter;
  *mode = console.mode;
  if (gop_exists != nullptr) *gop_exists = LocateProtocol<efi::GraphicsOutputProtocol>() != nullptr;
  if (std_in_locked != nullptr) *std_in_locked = console.locked;
  return Status::kSuccess;
}

Status EFIAPI SetMode(efi::ConsoleControlProtocol*, efi::ConsoleScreenMode mode) {
  if (mode != efi::ConsoleScreenMode::kText && mode != efi::ConsoleScreenMode::kGraphics) {
    return Status::kInvalidParameter;
  }
  if (mode == efi::ConsoleScreenMode::kGraphics && LocateProtocol<efi::GraphicsOutputProtocol>() == nullptr) {
    return Status::kUnsupported;
  }
  console.mode = mode;
  return Status::kSuccess;
}

Status EFIAPI LockStdIn(efi::ConsoleControlProtocol*, efi::Char16* password) {
  if (password == nullptr) return Status::kInvalidParameter;
  if (PasswordOf(password) != std::u16string_view(settings::kConsoleLockPassword)) return Status::kAccessDenied;
  console.locked = !console.locked;
  return Status::kSuccess;
}

}  // namespace

Status InstallConsoleControl() {
  efi::Handle handle = nullptr;
  return InstallProtocol(&handle, &console.protocol);
}

}  // namespace kova::board
