#pragma once
// What the board's setup driver does when the browser calls back for one of its questions: the monitor's readings
// rewrite their one option with the current value each time they are refreshed, the tools' action forgets the
// fans' calibration, the board's one tool opens the settings profiles through the setup's UI service, and "Memory
// Modules" lets the user choose one of the filled memory slots, whose module its form then shows.

#include <cstdint>
#include <string>

#include "platform/efi/base.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// The question ids of the monitor's readings, in the order of their one-of values in "MonitorValues".
inline constexpr efi::QuestionId kFirstMonitorReading = 0x3301;
inline constexpr efi::QuestionId kLastMonitorReading = 0x3308;
inline constexpr efi::QuestionId kClearFanCalibration = 0x3603;
inline constexpr efi::QuestionId kMemoryModules = 0x2008;

// The board's tool list ("SetupHandleList"): one entry, the settings profiles, which the Tools form lists.
Status PublishToolList(efi::HiiHandle package_list);
inline constexpr efi::QuestionId kProfileToolEntry = 0;  // a tool is called back by its index in the list

// EFI_UNSUPPORTED for a question without behaviour of its own.
Status AnswerSetupCallback(efi::HiiHandle package_list, efi::BrowserAction action, efi::QuestionId question);

// The text that a monitor reading shows now; empty for another question.
std::u16string MonitorReadingText(efi::QuestionId question);

}  // namespace kova::board
