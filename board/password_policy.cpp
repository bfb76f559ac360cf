#include "board/password_policy.h"

#include "platform/board/platform_services.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

// Nothing keeps the check to setup alone.
PasswordPolicyRecord Policy{};
efi::Handle PolicyHandle = nullptr;

}  // namespace

Status InstallPasswordPolicy() {
  if (PolicyHandle != nullptr) return Status::kAlreadyStarted;
  return InstallProtocol(&PolicyHandle, &Policy);
}

}  // namespace kova::board
