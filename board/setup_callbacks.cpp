/*
 * Answers the setup questions that the board handles itself: the monitor readings, the profile
 * tool, the memory module list and the clearing of the fan calibration. AnswerSetupCallback picks
 * the work by question id and the browser's action, and turns away ids it does not know. Results
 * reach the forms as text: strings of the given package list are rewritten in every language.
 * PublishToolList stands apart and announces the profile tool through a variable. The file keeps
 * no state of its own between calls.
 */
#include "board/setup_callbacks.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "board/board_information.h"
#include "board/choice_menu.h"
#include "board/log.h"
#include "board/profile_service.h"
#include "board/setup_driver.h"
#include "common/wide_format.h"
#include "kova/board_string_ids.h"
#include "platform/board/board_information.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

// The unit decides both which sensor service is read and how the number is written out.
enum class Unit { kTenthsCelsius, kRpm, kMillivolts };

struct MonitorRow {
  efi::QuestionId question;
  uint16_t sensor;
  Unit unit;
  efi::StringId value_string;  // the reading's one option
};

// Rows are found by question id, so their order is free, but the number of rows must match the
// range of reading ids, which the assertion below checks.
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
// Packed to 2 + 8 + 2 + 2 = 14 bytes; natural alignment would move the handle from offset 2 to
// offset 8.
struct ToolList {
  uint16_t count;
  uint64_t handle;
  uint16_t prompt;
  uint16_t help;
};
#pragma pack(pop)
static_assert(sizeof(ToolList) == 14);

// Null also serves as the test for "not a monitor reading", on which AnswerSetupCallback goes on
// to the other questions.
const MonitorRow* RowOf(efi::QuestionId question) {
  for (const MonitorRow& row : kMonitor)
    if (row.question == question) return &row;
  return nullptr;
}

// The memory slots as the board's manual names them, and the list entry each one has.
struct MemorySlotName {
  const char16_t* name;
  efi::StringId entry;
};
// The index is the slot number given to read_slot, so a changed order would put the wrong names on
// the modules.
constexpr MemorySlotName kMemorySlots[] = {
    {u"DIMM A1", strings::kDimmEntry1},
    {u"DIMM A2", strings::kDimmEntry2},
    {u"DIMM B1", strings::kDimmEntry3},
    {u"DIMM B2", strings::kDimmEntry4},
};

// Lists the filled slots and, when the user chooses one, puts its module into the texts of the module's form.
// EFI_ABORTED when nothing was chosen, so that the form does not open.
Status ChooseMemoryModule(efi::HiiHandle package_list) {
  const auto* reader = LocateProtocol<MemorySlotProtocol>();
  if (reader == nullptr) return Status::kNotReady;
  std::vector<efi::StringId> entries;
  std::vector<std::pair<uint8_t, MemorySlotRecord>> modules;
  for (size_t index = 0; index < std::size(kMemorySlots); ++index) {
    const auto slot = static_cast<uint8_t>(index);
    MemorySlotRecord record{};
    // A slot that cannot be read is skipped, so a position in the menu is not a slot number.
    if (IsError(reader->read_slot(slot, &record))) continue;
    // The text is filled in by another driver; a terminator in the last place keeps the formatting
    // inside the array.
    record.module_text[MemorySlotRecord::kTextCharacters - 1] = u'\0';
    const std::u16string entry =
        Sprintf(u"%s: %s, %d GB", kMemorySlots[slot].name, record.module_text, static_cast<int>(record.size_mb / 1024));
    KOVA_TRY(SetStringInEveryLanguage(package_list, kMemorySlots[slot].entry, entry));
    // Both lists grow together, so the menu's index finds the module. With slots 0 and 2 filled,
    // choice 1 is modules[1], which holds slot 2, "DIMM B1".
    entries.push_back(kMemorySlots[slot].entry);
    modules.emplace_back(slot, record);
  }
  if (entries.empty()) return Status::kNotFound;
  const Result<uint16_t> chosen =
      ShowChoiceMenu(package_list, strings::kMemoryModuleList, strings::kMemoryModuleListHelp, entries);
  if (!chosen) {
    Log("memory modules: %zu listed, none chosen", entries.size());
    return chosen.status() == Status::kUnsupported ? Status::kAborted : chosen.status();
  }
  const auto& [slot, record] = modules[*chosen];
  Log("memory modules: %zu listed, slot %u chosen", entries.size(), static_cast<unsigned>(slot));
  // The form's texts are replaced before success is returned, so it opens with the chosen module.
  // An error on the way returns at once and leaves the texts already set.
  KOVA_TRY(SetStringInEveryLanguage(package_list, strings::kDimmSlotValue, kMemorySlots[slot].name));
  KOVA_TRY(SetStringInEveryLanguage(package_list, strings::kDimmModuleValue, record.module_text));
  KOVA_TRY(SetStringInEveryLanguage(package_list, strings::kDimmSizeValue,
                                    Sprintf(u"%d MB", static_cast<int>(record.size_mb))));
  return SetStringInEveryLanguage(package_list, strings::kDimmSpeedValue,
                                  Sprintf(u"DDR4-%d", static_cast<int>(record.speed_mhz)));
}

}  // namespace

std::u16string MonitorReadingText(efi::QuestionId question) {
  const MonitorRow* row = RowOf(question);
  if (row == nullptr) return {};
  switch (row->unit) {
    case Unit::kTenthsCelsius: {
      const int32_t tenths = ReadTemperature(row->sensor);
      // The digit after the point comes from the absolute value, since % keeps the sign: 425 gives
      // "42.5" and -125 gives "-12.5".
      return Sprintf(u"%d.%d \u00B0C", tenths / 10, (tenths < 0 ? -tenths : tenths) % 10);
    }
    case Unit::kRpm: {
      const int32_t rpm = ReadFanSpeed(row->sensor);
      return rpm > 0 ? Sprintf(u"%d RPM", rpm) : std::u16string(u"N/A");
    }
    case Unit::kMillivolts: {
      const int32_t millivolts = ReadVoltage(row->sensor);
      // The fraction is padded to three digits, or 3050 mV would read "3.50" instead of "3.050".
      return Sprintf(u"%d.%03d V", millivolts / 1000, millivolts % 1000);
    }
  }
  return {};
}

Status PublishToolList(efi::HiiHandle package_list) {
  if (package_list == nullptr) return Status::kNotReady;
  const ToolList list{1, reinterpret_cast<uint64_t>(package_list), strings::kProfileTool, strings::kProfileToolHelp};
  // Boot-service access alone makes the variable volatile. It has to vanish at a restart, because
  // the handle in it means something only during this one.
  return WriteVariableAs(u"SetupHandleList", kToolListGuid, efi::kVariableBootServiceAccess, list);
}

Status AnswerSetupCallback(efi::HiiHandle package_list, efi::BrowserAction action, efi::QuestionId question) {
  if (question == kProfileToolEntry) {
    // Only a choice opens the page; the browser's own calls around forms do not.
    if (action != efi::BrowserAction::kChanging && action != efi::BrowserAction::kChanged) return Status::kSuccess;
    return OpenProfilePage();
  }
  if (const MonitorRow* row = RowOf(question)) {
    // Every other action refreshes the text, so a reading is taken anew whenever the browser asks
    // about its question. When the form closes or has been submitted, there is nothing left to
    // show.
    if (action == efi::BrowserAction::kFormClose || action == efi::BrowserAction::kSubmitted) return Status::kSuccess;
    return SetStringInEveryLanguage(package_list, row->value_string, MonitorReadingText(question));
  }
  if (question == kMemoryModules) {
    // The list opens when the user chooses the reference; the browser's own calls around forms do not open it.
    if (action != efi::BrowserAction::kChanging) return Status::kSuccess;
    return ChooseMemoryModule(package_list);
  }
  if (question == kClearFanCalibration) {
    if (action != efi::BrowserAction::kChanged && action != efi::BrowserAction::kChanging) return Status::kSuccess;
    // Either may be gone already: a fan that was never measured.
    const Status data = DeleteVariable(u"FanCalibrateData", kFanCalibrationDataGuid);
    // Both deletions are tried before either status is looked at, so an error on the data does not
    // keep the flag alive. If both fail, the error of the data is the one returned.
    const Status flag = DeleteVariable(u"FanCalibrateFlag", efi::kSetupVariableGuid);
    if (IsError(data) && data != Status::kNotFound) return data;
    return flag == Status::kNotFound ? Status::kSuccess : flag;
  }
  // Tells the caller that the question is not one of the board's own.
  return Status::kUnsupported;
}

}  // namespace kova::board
