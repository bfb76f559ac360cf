#pragma once
// The drivers that report their controllers' health: a list of them with their overall status, the controllers of
// a chosen one, and what choosing an entry does (messages, repair, reconnect, reboot, or the driver's own form).
// Before a boot option starts, the device it boots from is repaired when its driver asks for that.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/tables/engine_tables.h"
#include "platform/device_path.h"
#include "platform/efi/driver_health.h"

namespace kova::engine {

struct DriverHealthNode {
  efi::Handle controller = nullptr;
  efi::Handle child = nullptr;  // null for the controller itself
  efi::DriverHealthStatus status = efi::DriverHealthStatus::kHealthy;
};

// What the health pages need of the front ends. Without the message box nothing that asks the user happens.
struct DriverHealthSeams {
  // The POST message box: a title, a text and a type (1 OK, 2 yes/no); the button chosen (0 the first), or
  // nothing when the box could not be shown.
  std::optional<int> (*message_box)(std::u16string_view title, std::u16string_view text, uint8_t type) = nullptr;
  // A device path's short text for a driver without a name; without it the handle is shown.
  std::optional<std::u16string> (*device_path_short_text)(const DevicePath& path) = nullptr;
};
const DriverHealthSeams& GetDriverHealthSeams();
void SetDriverHealthSeams(const DriverHealthSeams& seams);

// "Healthy", "Repair Required", ...; a status that no driver should report reads "Failed".
std::u16string_view DriverHealthStatusName(efi::DriverHealthStatus status);

// The n-th driver (0-based) with its overall status; nothing when there is no n-th driver.
std::optional<std::u16string> GetDriverHealthText(size_t n);

// Rebuilds the health list for the n-th driver and stores its length in "DrvHealthCtrlCnt".
Status UpdateDriverHealthCount(size_t n);
uint16_t BuildDriverHealthList(size_t n);
std::span<DriverHealthNode> DriverHealthList();
void FreeDriverHealthList();

// An entry's name and status, which it refreshes; nothing when the driver does not answer for it.
std::optional<std::u16string> GetDriverHealthEntryText(DriverHealthNode& node);

// Acts on the n-th entry; `record` is the control that chose it, which may be led into the driver's form.
void HandleDriverHealthEntry(ControlRecord& record, size_t n);

// At most the first 15 messages of a list ended by a null HII handle, one a line, in one message box.
void ShowDriverHealthMessages(const efi::DriverHealthHiiMessage* messages);

// Repairs the device that the path leads to when its driver asks for a repair; success only when it is healthy.
Status RepairDeviceByPath(const efi::DevicePathProtocol* path);

// Whether the handle, directly or through the agents that opened its protocols, manages the controller.
bool DriverManagesController(efi::Handle handle, efi::Handle controller);
// Whether a driver with Driver Health manages the controller.
bool ScanDriverHealthHandles(efi::Handle controller);

inline constexpr efi::Guid kDriverHealthCountGuid = {
    0x58279C2D, 0xFB19, 0x466E, {0xB4, 0x2E, 0xCD, 0x43, 0x70, 0x16, 0xDC, 0x25}};
inline constexpr char16_t kDriverHealthCountName[] = u"DrvHealthCtrlCnt";

}  // namespace kova::engine
