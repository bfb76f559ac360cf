#pragma once
// Device paths turned into texts for the user: a name by the kind of connection (for legacy boot devices without a
// description) and a short path text (for naming the device of a driver).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"
#include "platform/efi/base.h"
#include "platform/efi/legacy_bios.h"

namespace kova::post {

// The name of the last messaging node that has one, on the handle's path; nothing without one. `hdd_info` is the
// Legacy BIOS's IDE information, by which an ATAPI drive of a BBS entry is told to be a SATA drive.
std::optional<std::u16string> GetDeviceNameFromPath(efi::Handle handle, uint16_t bbs_index,
                                                    std::span<const efi::HddInfo> hdd_info);
// The same from the path itself.
std::optional<std::u16string> DeviceNameOfPath(ByteView device_path, uint16_t bbs_index,
                                               std::span<const efi::HddInfo> hdd_info);

// "PCI(1F|2)\HD(Part1,Sig4B000000)": hardware, messaging and media nodes in short form, at most 511 characters.
std::optional<std::u16string> DevicePathToShortText(ByteView device_path);

}  // namespace kova::post
