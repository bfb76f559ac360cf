#include "board/platform_companions.h"

#include <algorithm>
#include <array>

#include "board/fw_cfg.h"
#include "board/log.h"
#include "platform/board/platform_services.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr char kCompanionsFile[] = "opt/kova/platform-companions";
constexpr char kResetRequestFile[] = "opt/kova/reset-request";
constexpr char16_t kResetAskedName[] = u"KovaResetAsked";
constexpr efi::Guid kBoardGuid = {0x3C8E41D2, 0x7A55, 0x4B1F, {0x9E, 0x26, 0x5D, 0x0B, 0x71, 0xC4, 0x8A, 0x93}};

struct Companions {
  PlatformRecoveryProtocol recovery{};
  PlatformLaunchProtocol launch{};
  PlatformKeyPollProtocol key_poll{};
  RecoveryRecord record{};
  CompanionCalls calls;
  efi::Handle handle = nullptr;
};
Companions State;
ResetRequest Reset{};
efi::Handle ResetHandle = nullptr;

// The first call of each kind goes into the log; the others are only counted.
void Count(uint32_t& counter, const char* what) {
  if (counter++ == 0) Log("platform: %s", what);
}

Status EFIAPI BeforeBoot(PlatformRecoveryProtocol*) {
  Count(State.calls.before_boot, "before boot");
  return Status::kSuccess;
}

bool EFIAPI RecoveryAllowed(PlatformRecoveryProtocol*) { return State.record.requested == 1; }

Status EFIAPI GetRecoveryRecord(PlatformRecoveryProtocol*, RecoveryRecord* record) {
  if (record == nullptr) return Status::kInvalidParameter;
  Count(State.calls.recovery_records, "recovery record asked");
  *record = State.record;
  return Status::kSuccess;
}

Status EFIAPI BeforeLaunch(PlatformLaunchProtocol*) {
  Count(State.calls.before_launch, "before launch");
  return Status::kSuccess;
}

Status EFIAPI AfterLaunch(PlatformLaunchProtocol*) {
  Count(State.calls.after_launch, "after launch");
  return Status::kSuccess;
}

Status EFIAPI KeyPoll(PlatformKeyPollProtocol*, uint64_t) {
  Count(State.calls.key_polls, "key poll");
  return Status::kSuccess;
}

// The machine file's first line, as the recovery directory; nothing without the file.
std::optional<std::array<char16_t, kRecoveryDirectoryChars>> DirectoryFromMachine() {
  if (!FwCfgPresent()) return std::nullopt;
  const auto file = FwCfgFind(kCompanionsFile);
  if (!file) return std::nullopt;
  std::array<uint8_t, kRecoveryDirectoryChars> text{};
  const size_t size = std::min<size_t>(file->size, text.size() - 1);
  if (size != 0 && !FwCfgRead(*file, MutableByteView(text.data(), size))) return std::nullopt;
  std::array<char16_t, kRecoveryDirectoryChars> directory{};
  for (size_t i = 0; i < size && text[i] != '\n' && text[i] != '\r' && text[i] != '\0'; ++i) directory[i] = text[i];
  return directory;
}

}  // namespace

Status InstallPlatformCompanions(std::optional<std::u16string_view> recovery_directory) {
  if (State.handle != nullptr) return Status::kAlreadyStarted;
  std::array<char16_t, kRecoveryDirectoryChars> directory{};
  if (recovery_directory) {
    const size_t length = std::min(recovery_directory->size(), directory.size() - 1);
    std::copy_n(recovery_directory->begin(), length, directory.begin());
  } else if (const auto from_machine = DirectoryFromMachine()) {
    directory = *from_machine;
  } else {
    return Status::kNotStarted;
  }
  State = Companions{};
  State.recovery = {nullptr, BeforeBoot, RecoveryAllowed, GetRecoveryRecord};
  State.launch = {BeforeLaunch, AfterLaunch};
  State.key_poll = {nullptr, KeyPoll};
  State.record.requested = directory[0] != u'\0' ? 1 : 0;
  std::copy(directory.begin(), directory.end(), State.record.directory);
  KOVA_TRY(InstallProtocol(&State.handle, &State.recovery));
  KOVA_TRY(InstallProtocol(&State.handle, &State.launch));
  KOVA_TRY(InstallProtocol(&State.handle, &State.key_poll));
  Log("platform companions on, recovery %s", State.record.requested ? "asked" : "not asked");
  return Status::kSuccess;
}

void RemovePlatformCompanions() {
  if (ResetHandle != nullptr) UninstallProtocol(ResetHandle, &Reset);
  ResetHandle = nullptr;
  if (State.handle == nullptr) return;
  UninstallProtocol(State.handle, &State.key_poll);
  UninstallProtocol(State.handle, &State.launch);
  UninstallProtocol(State.handle, &State.recovery);
  State.handle = nullptr;
}

const CompanionCalls& PlatformCompanionCalls() { return State.calls; }

Status InstallResetRequest() {
  if (ResetHandle != nullptr) return Status::kAlreadyStarted;
  if (!FwCfgPresent() || !FwCfgFind(kResetRequestFile)) return Status::kNotStarted;
  if (ReadVariable(kResetAskedName, kBoardGuid)) {
    (void)DeleteVariable(kResetAskedName, kBoardGuid);
    Log("reset request: answered");
    return Status::kSuccess;
  }
  KOVA_TRY(WriteVariable(kResetAskedName, kBoardGuid, kVariableNonVolatileAccess, Bytes{1}));
  Reset = {1, 0};
  KOVA_TRY(InstallProtocol(&ResetHandle, &Reset));
  Log("reset request: asked");
  return Status::kSuccess;
}

}  // namespace kova::board
