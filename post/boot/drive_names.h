#pragma once
// Names that tell the user which drive and which board connector a hard-disk boot option stands for: the option's
// description followed by the drive's model and its SATA port ("SATA6G_n") or the M.2 slot, or a note that the
// drive is not there. The renaming runs before boot, so that the boot menus show the new names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/device_path.h"
#include "platform/efi/base.h"

namespace kova::post {

inline constexpr uint16_t kUnknownPort = 255;
inline constexpr uint16_t kM2Port = 6;

// Renames every boot option that starts with a hard-drive node; the handler of the before-boot hook.
void RenameHddBootOptions();
// The new name of such an option, or nothing to keep its own.
std::optional<std::u16string> BuildBootOptionDriveName(ByteView short_path, std::u16string_view name);
// The 0-based SATA port of a disk, kM2Port for the M.2 slot, kUnknownPort when it cannot be told.
uint16_t GetSataPortNumber(efi::Handle disk);
// The model that the drivers of the disk (or of its controller, for the disk as their child) give it, without
// trailing blanks, at most 99 characters; empty when none does.
std::u16string GetDriveModelName(efi::Handle handle);

}  // namespace kova::post
