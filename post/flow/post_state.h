#pragma once
// The state of one power-on flow, shared by the front-end interface, the boot-flow table, the hot-key poll, the
// password prompt and the launch of boot options. The POST phase (engine::PostStatus) and the access level
// (engine::SystemAccessLevel) live in the engine, which reads them too.

#include <cstdint>
#include <optional>

#include "platform/efi/base.h"
#include "platform/event.h"

namespace kova::post {

// The phases of engine::PostStatus.
namespace post_status {
inline constexpr uint8_t kDriverStarted = 0;
inline constexpr uint8_t kTextScreen = 1;
inline constexpr uint8_t kLogoShown = 2;
inline constexpr uint8_t kWaitingForKeys = 3;
inline constexpr uint8_t kSetupEntered = 4;
inline constexpr uint8_t kGraphicalSetup = 5;
inline constexpr uint8_t kBootMenuRequested = 6;
inline constexpr uint8_t kBooting = 7;
}  // namespace post_status

// The access levels of engine::SystemAccessLevel.
namespace access_level {
inline constexpr uint8_t kUndecided = 0;
inline constexpr uint8_t kUser = 1;
inline constexpr uint8_t kFull = 2;
}  // namespace access_level

// Boot flows that the driver itself chooses.
namespace boot_flow {
inline constexpr uint32_t kNormal = 0;
inline constexpr uint32_t kSetupOnly = 1;
inline constexpr uint32_t kFirmwareUi = 4;
inline constexpr uint32_t kNoWait = 5;
inline constexpr uint32_t kBootMenu = 6;
inline constexpr uint32_t kSingleAttempt = 7;
inline constexpr uint32_t kHotKeyOption = 0xA;
inline constexpr uint32_t kOemLogo = 0xB;
inline constexpr uint32_t kOemHotKey = 0x1005;
inline constexpr uint32_t kUpdater = 0xA001;
}  // namespace boot_flow

struct PostFlowState {
  uint64_t nesting_count = 0;
  uint32_t pending_boot_flow = 0;
  bool enter_setup_requested = false;
  bool setup_only_flow = false;
  bool post_output_enabled = true;
  uint32_t console_arrival_mask = 0;
  bool post_screen_started = false;
  // The page that setup opens first, as an index into the page list.
  uint32_t setup_start_page = 0;
  // The boot option of the last Key#### hot key.
  std::optional<uint16_t> hot_key_option;
  bool boot_menu_message_shown = false;
  // The 500 ms hot-key poll, from the end of the POST screen start until the flow begins.
  TimerEvent post_key_timer;
  // The resolution of the screen at the logo, restored before an image starts.
  uint32_t logo_width = 0;
  uint32_t logo_height = 0;
};
PostFlowState& GetPostFlow();

// The variables of the flow.
inline constexpr efi::Guid kBootFlowVariableGuid = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr char16_t kBootFlowVariable[] = u"BootFlow";
inline constexpr efi::Guid kPasswordRecordGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr efi::Guid kBoardItemControlGuid = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
// The firmware file of the logo for screens of 3840 x 2160 and more (a raw section holding a BMP).
inline constexpr efi::Guid kLargeScreenLogoFile = {
    0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};

// One line of the flow in the board's log ("kova-setup: " and the text), for the people who port the driver.
void FlowLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "BootFlow", 0 when absent.
uint32_t ReadBootFlow();
Status WriteBootFlow(uint32_t flow);

}  // namespace kova::post
