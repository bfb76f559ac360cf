#include "board/setup_callbacks.h"

#include <cstddef>
#include <string>

#include "board/board_information.h"
#include "board/profile_service.h"
#include "board/setup_driver.h"
#include "common/wide_format.h"
#include "kova/board_string_ids.h"
#include "platform/board/fan_controller.h"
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

// "SetupHandleList": a u16 count, then {HII handle, prompt id, second string id} entries.
constexpr efi::Guid kToolListGuid = {0xD3E1A7C6, 0x5B2F, 0x4E88, {0x9A, 0x41, 0x7C, 0x0F, 0x2B, 0x6D, 0x8E, 0x15}};
#pragma pack(push, 1)
struct ToolList {
  uint16_t count;
  uint64_t handle;
  uint16_t prompt;
  uint16_t help;
};
#pragma pack(pop)
static_assert(sizeof(ToolList) == 14);

const MonitorRow* RowOf(efi::QuestionId question) {
  for (const MonitorRow& row : kMonitor)
    if (row.question == question) return &row;
  return nullptr;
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

Status PublishToolList(efi::HiiHandle package_list) {
  if (package_list == nullptr) return Status::kNotReady;
  const ToolList list{1, reinterpret_cast<uint64_t>(package_list), strings::kProfileTool, strings::kProfileToolHelp};
  return WriteVariableAs(u"SetupHandleList", kToolListGuid, efi::kVariableBootServiceAccess, list);
}

Status AnswerSetupCallback(efi::HiiHandle package_list, efi::BrowserAction action, efi::QuestionId question) {
  if (question == kProfileToolEntry) {
    // Only a choice opens the page; the browser's own calls around forms do not.
    if (action != efi::BrowserAction::kChanging && action != efi::BrowserAction::kChanged) return Status::kSuccess;
    return OpenProfilePage();
  }
  if (const MonitorRow* row = RowOf(question)) {
    if (action == efi::BrowserAction::kFormClose || action == efi::BrowserAction::kSubmitted) return Status::kSuccess;
    return SetStringInEveryLanguage(package_list, row->value_string, MonitorReadingText(question));
  }
  if (question == kClearFanCalibration) {
    if (action != efi::BrowserAction::kChanged && action != efi::BrowserAction::kChanging) return Status::kSuccess;
    // Either may be gone already: a fan that was never measured.
    const Status data = DeleteVariable(u"FanCalibrateData", kFanCalibrationDataGuid);
    const Status flag = DeleteVariable(u"FanCalibrateFlag", kSetupVariableGuid);
    if (IsError(data) && data != Status::kNotFound) return data;
    return flag == Status::kNotFound ? Status::kSuccess : flag;
  }
  return Status::kUnsupported;
}

}  // namespace kova::board
