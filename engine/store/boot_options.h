#pragma once
// The engine's view of the boot manager's option tables: what the cache needs to keep BootOrder, DriverOrder and
// LegacyDevOrder consistent, and what a save writes back. The boot manager owns the records and hands them in
// through the store's seams; the engine changes only their active bit and, for legacy options, their group offset.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/device_path.h"

namespace kova::engine {

struct BootOptionRecord {
  // The load option's attribute bits that the engine reads and writes.
  static constexpr uint32_t kActive = 0x01;
  static constexpr uint32_t kHidden = 0x08;

  uint16_t number = 0;
  uint32_t attributes = 0;
  // The description, for a disk followed by its size.
  std::u16string name;
  // The load option's file-path list (checked when it was read) and the bytes after it.
  Bytes device_path;
  Bytes optional_data;
  // A legacy option's group: where it lies in the cached LegacyDevOrder, and the BBS indices of its devices with a
  // display name for each.
  uint32_t group_offset = 0;
  std::vector<uint16_t> members;
  std::vector<std::u16string> member_names;

  bool active() const { return (attributes & kActive) != 0; }
  bool hidden() const { return (attributes & kHidden) != 0; }
  // A legacy option's file path starts with a BBS node (type 5, subtype 1; the type's top bit is ignored).
  bool is_legacy() const {
    return device_path.size() >= 2 && (device_path[0] & efi::device_path::kTypeMask) == efi::device_path::kTypeBbs &&
           device_path[1] == efi::device_path::kBbsBbs;
  }
};

// The marker of a disabled slot in an order list: the highest number, counting down from 0xFFFF, that no option of
// the table uses.
uint16_t FreeOptionNumber(std::span<const BootOptionRecord> options);

}  // namespace kova::engine
