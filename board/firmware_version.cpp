#include "board/firmware_version.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "board/log.h"
#include "board/setup_driver.h"
#include "kova/board_string_ids.h"
#include "platform/board/version_provider.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

struct Provider {
  FirmwareIdentity identity;
  std::string record;
  VersionProviderProtocol protocol{};
  efi::Handle handle = nullptr;
};
Provider Running;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status EFIAPI ReadRecord(uint32_t record, void* data, uint64_t* size) {
  if (data == nullptr || size == nullptr) return Status::kInvalidParameter;
  if (record != kVersionRecordNumber || Running.record.empty()) return Status::kNotFound;
  const uint64_t room = *size;
  *size = Running.record.size();
  if (room < Running.record.size()) return Status::kBufferTooSmall;
  std::memcpy(data, Running.record.data(), Running.record.size());
  return Status::kSuccess;
}

}  // namespace

std::optional<std::string> VersionRecordOf(const FirmwareIdentity& identity) {
  // The capsule tool splits "1.00" into "1." and "00".
  std::string_view major = identity.version_major;
  if (!major.empty() && major.back() == '.') major.remove_suffix(1);
  const std::string_view minor = identity.version_minor;
  // The date is month/day/year.
  const std::string_view date = identity.date;
  if (major.size() != 1 || minor.size() != 2 || !AllDigits(major) || !AllDigits(minor)) return std::nullopt;
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return std::nullopt;
  const std::string_view month = date.substr(0, 2), day = date.substr(3, 2), year = date.substr(6, 4);
  if (!AllDigits(month) || !AllDigits(day) || !AllDigits(year)) return std::nullopt;
  std::string record;
  record.append(major).append(".").append(minor).append(".").append(month).append(day).append(".").append(year);
  return record;
}

Status InstallVersionProvider(ByteView running_volume) {
  if (Running.handle != nullptr) return Status::kAlreadyStarted;
  const auto identity = FindFirmwareIdentity(running_volume);
  if (!identity) return Status::kNotFound;
  Running.identity = *identity;
  const auto record = VersionRecordOf(*identity);
  if (!record) return Status::kUnsupported;
  Running.record = *record;
  Log("version record: %s", Running.record.c_str());
  Running.protocol.read_record = ReadRecord;
  return InstallProtocol(&Running.handle, &Running.protocol);
}

void RemoveVersionProvider() {
  if (Running.handle != nullptr) (void)UninstallProtocol(Running.handle, &Running.protocol);
  Running = Provider{};
}

Status PublishFirmwareStrings(efi::HiiHandle package_list) {
  const FirmwareIdentity& identity = Running.identity;
  if (package_list == nullptr || identity.model.empty()) return Status::kNotReady;
  const std::string version = identity.version_major + identity.version_minor;
  KOVA_TRY(SetStringInEveryLanguage(package_list, strings::kFirmwareVersionValue,
                                    std::u16string(version.begin(), version.end())));
  return SetStringInEveryLanguage(package_list, strings::kBuildDateValue,
                                  std::u16string(identity.date.begin(), identity.date.end()));
}

}  // namespace kova::board
