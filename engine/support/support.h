#pragma once
// Small helpers over firmware events and device paths that the engine's parts share.

#include <optional>
#include <string_view>

#include "platform/device_path.h"
#include "platform/efi/system_table.h"

namespace kova::engine {

// A notify function that raises the flag its context points at (a bool); the main loop does the work.
void EFIAPI SetFlagNotify(efi::Event event, void* context);

// A media file-path node for `file_name`, after the device path of `device` when one is given.
std::optional<DevicePath> FileDevicePath(efi::Handle device, std::u16string_view file_name);

}  // namespace kova::engine
