#include "board/platform_companions.h"

#include <algorithm>
#include <array>

#include "board/fw_cfg.h"
#include "board/log.h"
#include "platform/board/platform_services.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr char kCompanionsFile[] = "opt/kova/platform-companions";

struct Companions {
  PlatformRecoveryProtocol recovery{};
  PlatformLaunchProtocol launch{};
  PlatformKeyPollProtocol key_poll{};
  RecoveryRecord record{};
  CompanionCalls calls;
  efi::Handle handle = nullptr;
};
Companions State;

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
  if (State.handle == nullptr) return;
  UninstallProtocol(State.handle, &State.key_poll);
  UninstallProtocol(State.handle, &State.launch);
  UninstallProtocol(State.handle, &State.recovery);
  State.handle = nullptr;
}

const CompanionCalls& PlatformCompanionCalls() { return State.calls; }

}  // namespace kova::board
