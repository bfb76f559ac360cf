#pragma once
// Starting what the user or the boot order chose: a boot option by number or by boot-menu position, a device path
// with its load options, a firmware-volume file, or a file name on any volume. An EFI image is loaded (with the
// removable-media fallback) and started; a BBS path goes to the Legacy BIOS. The screen is put back in order when
// the image returns.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/device_path.h"

namespace kova::post {

// The progress and error codes of a launch.
inline constexpr uint32_t kLaunchProgressCode = 0x03051001;
inline constexpr uint32_t kLoadErrorCode = 0x03051002;
inline constexpr uint32_t kStartErrorCode = 0x03051003;

// The removable-media default file.
inline constexpr std::u16string_view kRemovableMediaFile = u"\\EFI\\BOOT\\BOOTX64.EFI";
// The built-in shell of the firmware volume.
inline constexpr efi::Guid kBuiltInShellFile = {
    0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};

Status LaunchImage(const DevicePath& path, ByteView load_options, bool report_status);

// Boots option `number`: a legacy option gets the BBS priorities of the remaining order first; "BootCurrent" holds
// the number while it runs. kNotFound for an unknown option.
Status LaunchBootOption(uint16_t number, std::span<const uint16_t> remaining_order = {});
// Boots boot-menu entry n (legacy options count their devices). kNotFound for an empty table,
// kOutOfResources past the last entry.
Status BootEntryByIndex(size_t n);
Status LaunchFvFileByGuid(const efi::Guid& file);
Status LaunchFileFromAnyVolume(std::u16string_view file_name);

// The whole path of a hard-drive short form: the partition with the same number, signature type and signature,
// followed by the rest of the short path.
std::optional<DevicePath> ExpandHardDrivePath(const DevicePath& short_path);
// The file system of the first USB device that a USB class or WWID short form names and that holds the
// removable-media file.
std::optional<efi::Handle> ExpandUsbShortFormPath(const DevicePath& path);

// Whether a USB device's descriptor matches a USB class node (0xFFFF and 0xFF match anything).
bool UsbClassMatches(ByteView class_node, uint16_t vendor, uint16_t product, uint8_t device_class, uint8_t subclass,
                     uint8_t protocol);

// Whether boot-menu entry n is disabled: by its active bit, or with `check_order` by its place in the cached orders.
bool IsBootEntryDisabled(size_t n, bool in_boot_order, bool check_order);

// The BBS priorities: the selected member of a legacy option first, then every other device in boot order.
Status PrioritizeLegacyMember(uint16_t option, size_t member_index);
Status AssignBbsPriorities(uint16_t first_priority);
void ApplyLegacyPriorityForLaunch(uint16_t option, std::span<const uint16_t> remaining_order);

}  // namespace kova::post
