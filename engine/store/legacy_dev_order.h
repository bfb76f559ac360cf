#pragma once
// LegacyDevOrder: one group for each BBS device type, {u32 device type, u16 length L, (L / 2 - 1) u16 BBS indices},
// each L + 4 bytes long, disabled entries at the end of a group. The helpers here never read outside the value:
// the walk stops at a group that does not fit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/status.h"
#include "engine/store/boot_options.h"
#include "platform/efi/legacy_bios.h"
#include "platform/efi/system_table.h"

namespace kova::engine {

inline constexpr efi::Guid kLegacyDevOrderGuid = {
    0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
inline constexpr efi::Guid kDisabledDevsGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline constexpr uint16_t kHardDiskGroup = 2;
// Where a group's length lies, and its first member behind the device type and the length.
inline constexpr size_t kLegacyGroupLengthAt = 4;
inline constexpr size_t kLegacyGroupHeaderSize = 6;
// A member with any of these bits is a disabled device; the low byte is its BBS index.
inline constexpr uint16_t kDisabledBbsMark = 0xFF00;
inline constexpr uint16_t kBbsIndexMask = 0x00FF;

struct LegacyGroup {
  size_t offset = 0;  // of the group in the value
  uint32_t device_type = 0;
  uint16_t length = 0;
  size_t size() const { return 4 + size_t{length}; }
  size_t member_count() const { return length >= 2 ? (length - 2) / 2 : 0; }
  uint16_t member(ByteView value, size_t i) const {
    return LoadUnaligned<uint16_t>(&value[offset + kLegacyGroupHeaderSize + sizeof(uint16_t) * i]);
  }
};

// The group at `offset`, when it lies whole inside the value and its length is not 0.
std::optional<LegacyGroup> LegacyGroupAt(ByteView value, size_t offset);
// The groups in order, up to the first one that does not fit.
std::vector<LegacyGroup> LegacyGroups(ByteView value);

// Marks every BBS index with a non-zero high byte (a disabled device as stored) as `marker`.
void MarkForeignBbsIndices(Bytes& value, uint16_t marker);

// Reorders the default groups to match the current ones, each current group taking the first default group of its
// device type (for hard disks, also agreeing on whether the first member is a USB device). Empty when a default
// group is malformed; the current value when the matches do not add up to its size.
std::optional<Bytes> AlignLegacyGroups(ByteView defaults, ByteView current, std::span<const uint8_t> usb_by_bbs_index);

// The BBS table of the Legacy BIOS service; empty without one.
std::span<const efi::BbsTableEntry> BbsTable();
// The device handle that a BBS entry carries in its last eight bytes.
efi::Handle BbsDeviceHandle(const efi::BbsTableEntry& entry);
// For each BBS index: whether its device path passes through a USB node.
std::vector<uint8_t> UsbBbsIndices(std::span<const efi::BbsTableEntry> table);

// Writes LegacyDevOrder and DisabledDevs from the cached groups in the order of the stored BootOrder; the cache
// entry takes the new order of groups. `changed` is raised when the written value differs from the stored one.
Status SaveLegacyDevOrder(Bytes& cached, std::span<BootOptionRecord> options, bool& changed);

}  // namespace kova::engine
