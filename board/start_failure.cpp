#include "board/start_failure.h"

#include "board/fw_cfg.h"
#include "board/log.h"
#include "platform/board/post_failure.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr char kStartFailureFile[] = "opt/kova/start-failure";
constexpr char16_t kQuestion[] =
    u"The last start of this machine failed.\r\nPress F1 to enter setup, any other key to continue.\r\n";
constexpr uint64_t kKeyPollMicroseconds = 10000;

struct StartFailure {
  PostFailureStateProtocol state{};
  PostFailurePolicyProtocol policy{};
  efi::Handle handle = nullptr;
  uint32_t refreshes = 0;
};
StartFailure& Failure() {
  static StartFailure failure;
  return failure;
}

void EFIAPI Refresh() { ++Failure().refreshes; }

// The question on the console; it polls, as the flow may ask above the application level.
Status EFIAPI Ask(uint8_t* answer) {
  if (answer == nullptr) return Status::kInvalidParameter;
  const efi::SystemTable* table = GetSystemTable();
  if (table == nullptr || table->con_in == nullptr) return Status::kNotReady;
  if (table->con_out != nullptr) table->con_out->output_string(table->con_out, const_cast<char16_t*>(kQuestion));
  Log("start failure: asking");
  efi::InputKey key{};
  while (IsError(table->con_in->read_key_stroke(table->con_in, &key))) GetBootServices()->stall(kKeyPollMicroseconds);
  *answer = key.scan_code == efi::scan::kF1 ? 1 : 0;
  Log("start failure: answer %u", *answer);
  return Status::kSuccess;
}

uint64_t EFIAPI Check(PostFailureStateProtocol*) { return 0; }

std::optional<StartFailureRecord> RecordFromMachine() {
  if (!FwCfgPresent()) return std::nullopt;
  const auto file = FwCfgFind(kStartFailureFile);
  if (!file) return std::nullopt;
  uint8_t bytes[2] = {};
  if (file->size > sizeof(bytes) || !FwCfgRead(*file, MutableByteView(bytes, sizeof(bytes)))) return std::nullopt;
  return StartFailureRecord{bytes[0], bytes[1]};
}

}  // namespace

Status InstallStartFailure(const StartFailureRecord* record) {
  std::optional<StartFailureRecord> asked = record ? std::optional(*record) : RecordFromMachine();
  if (!asked) return Status::kNotStarted;
  StartFailure& failure = Failure();
  if (failure.handle != nullptr) return Status::kAlreadyStarted;
  failure.state = {};
  failure.state.first_flag = asked->first_flag;
  failure.state.second_flag = asked->second_flag;
  failure.state.ask = Ask;
  failure.state.refresh = Refresh;
  failure.policy.check = Check;
  failure.refreshes = 0;
  KOVA_TRY(InstallProtocol(&failure.handle, &failure.state));
  if (const Status status = InstallProtocol(&failure.handle, &failure.policy); IsError(status)) {
    (void)UninstallProtocol(failure.handle, &failure.state);
    failure.handle = nullptr;
    return status;
  }
  Log("start failure recorded: %u, %u", asked->first_flag, asked->second_flag);
  return Status::kSuccess;
}

void RemoveStartFailure() {
  StartFailure& failure = Failure();
  if (failure.handle == nullptr) return;
  (void)UninstallProtocol(failure.handle, &failure.policy);
  (void)UninstallProtocol(failure.handle, &failure.state);
  failure.handle = nullptr;
}

uint32_t StartFailureRefreshCount() { return Failure().refreshes; }

}  // namespace kova::board
