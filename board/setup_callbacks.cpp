#include "board/setup_callbacks.h"

#include <string>
#include <vector>

#include "board/board_information.h"
#include "common/wide_format.h"
#include "kova/board_string_ids.h"
#include "platform/efi/hii_string.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

enum class Unit { kTenthsCelsius, kRpm, kMillivolts };

struct MonitorRow {
  efi::QuestionId question;
  uint16_t sensor;
  Unit unit;
  efi::StringId value_string;  // the reading's one option
};

constexpr MonitorRow kMonitor[] = {
    {0x3301, sensor::kCpuTemperature, Unit::kTenthsCelsius, strings::kMonCpuTempValue},
    {0x3302, sensor::kBoardTemperature, Unit::kTenthsCelsius, strings::kMonBoardTempValue},
    {0x3303, sensor::kCpuFan, Unit::kRpm, strings::kMonCpuFanValue},
    {0x3304, sensor::kChassisFan, Unit::kRpm, strings::kMonChassisFanValue},
    {0x3305, sensor::kCpuCore, Unit::kMillivolts, strings::kMonVcoreValue},
    {0x3306, sensor::kRail3v3, Unit::kMillivolts, strings::kMon3v3Value},
    {0x3307, sensor::kRail5v, Unit::kMillivolts, strings::kMon5vValue},
    {0x3308, sensor::kRail12v, Unit::kMillivolts, strings::kMon12vValue},
};
static_assert(std::size(kMonitor) == kLastMonitorReading - kFirstMonitorReading + 1);

// The fans' calibration results, which "Optimize All" measures again.
constexpr efi::Guid kFanCalibrationGuid = {
    0x948343AC, 0xA700, 0x4FAB, {0x91, 0xC1, 0xAC, 0x27, 0xC1, 0x6A, 0x0C, 0xC3}};

const MonitorRow* RowOf(efi::QuestionId question) {
  for (const MonitorRow& row : kMonitor)
    if (row.question == question) return &row;
  return nullptr;
}

// Sets a string in every language of the package list.
Status SetInEveryLanguage(efi::HiiHandle package_list, efi::StringId id, const std::u16string& text) {
  const auto* hii = LocateProtocol<efi::HiiStringProtocol>();
  if (hii == nullptr) return Status::kNotReady;
  uint64_t size = 0;
  Status status = hii->get_languages(hii, package_list, nullptr, &size);
  if (status != Status::kBufferTooSmall) return IsError(status) ? status : Status::kNotFound;
  std::vector<char> languages(size + 1, 0);
  KOVA_TRY(hii->get_languages(hii, package_list, languages.data(), &size));
  std::string list(languages.data());
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    const std::string language = list.substr(start, end - start);
    if (!language.empty()) KOVA_TRY(hii->set_string(hii, package_list, id, language.c_str(), text.c_str(), nullptr));
    start = end + 1;
  }
  return Status::kSuccess;
}

}  // namespace

std::u16string MonitorReadingText(efi::QuestionId question) {
  const MonitorRow* row = RowOf(question);
  if (row == nullptr) return {};
  switch (row->unit) {
    case Unit::kTenthsCelsius: {
      const int32_t tenths = ReadTemperature(row->sensor);
      return Sprintf(u"%d.%d \u00B0C", tenths / 10, (tenths < 0 ? -tenths : tenths) % 10);
    }
    case Unit::kRpm: {
      const int32_t rpm = ReadFanSpeed(row->sensor);
      return rpm > 0 ? Sprintf(u"%d RPM", rpm) : std::u16string(u"N/A");
    }
    case Unit::kMillivolts: {
      const int32_t millivolts = ReadVoltage(row->sensor);
      return Sprintf(u"%d.%03d V", millivolts / 1000, millivolts % 1000);
    }
  }
  return {};
}

Status AnswerSetupCallback(efi::HiiHandle package_list, efi::BrowserAction action, efi::QuestionId question) {
  if (const MonitorRow* row = RowOf(question)) {
    if (action == efi::BrowserAction::kFormClose || action == efi::BrowserAction::kSubmitted) return Status::kSuccess;
    return SetInEveryLanguage(package_list, row->value_string, MonitorReadingText(question));
  }
  if (question == kClearFanCalibration) {
    if (action != efi::BrowserAction::kChanged && action != efi::BrowserAction::kChanging) return Status::kSuccess;
    KOVA_TRY(DeleteVariable(u"FanCalibrateData", kFanCalibrationGuid));
    return DeleteVariable(u"FanCalibrateFlag", kFanCalibrationGuid);
  }
  return Status::kUnsupported;
}

}  // namespace kova::board
