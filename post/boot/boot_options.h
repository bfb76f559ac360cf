#pragma once
// The tables of boot and driver options that every boot-side part reads. They are filled from the load-option
// variables once per power-on flow; then "BootOrder", "DriverOrder" and "LegacyDevOrder" are brought into line with
// what was found, and rewritten at every boot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"
#include "engine/store/boot_options.h"
#include "platform/efi/base.h"

namespace kova::post {

using engine::BootOptionRecord;

inline constexpr efi::Guid kBootFlowGuid = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr efi::Guid kBootManagerGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline constexpr efi::Guid kDriverManagerGuid = {
    0xC0B4FB05, 0x15E5, 0x4588, {0x9F, 0xE9, 0xB3, 0xD3, 0x9C, 0x06, 0x77, 0x15}};
inline constexpr efi::Guid kBootNowCountGuid = {
    0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};

// The boot flow that boots one option only, by number, without touching the orders.
inline constexpr uint32_t kBootFlowSingleOption = 7;

class BootOptionTables {
 public:
  // Rebuilds both tables from the variables, then the order variables (see the header comment).
  Status Enumerate();

  std::span<BootOptionRecord> boot() { return boot_; }
  std::span<BootOptionRecord> drivers() { return drivers_; }
  uint16_t free_boot_number() const { return free_boot_number_; }
  uint16_t free_driver_number() const { return free_driver_number_; }

  BootOptionRecord* FindBoot(uint16_t number);
  BootOptionRecord* FindDriver(uint16_t number);

  // The name shown for an option: a legacy option's selected device, else its own name.
  std::optional<std::u16string> NameOf(const BootOptionRecord& option) const;
  // Boot-menu entries: a legacy option counts its devices, every other option one.
  size_t CountBootEntries() const;
  // The name of boot-menu entry n, in table order or in the order of "BootOrder" (options missing from it filled in
  // from its first disabled slot on); empty past the last entry.
  std::optional<std::u16string> BootOptionNameAt(size_t n, bool in_boot_order) const;
  // The options of the boot-menu entries in that order, up to a number without an option; every walk of the entries
  // by position (names, disabled entries) takes this one.
  std::vector<const BootOptionRecord*> BootMenuOptions(bool in_boot_order) const;

  Status RebuildBootOrder();
  Status RebuildDriverOrder();
  // Matches the legacy options with the groups of "LegacyDevOrder" and rewrites it; without a BBS table only the
  // group count (0) and the selected group are written.
  Status BuildLegacyDevOrder();

  // Takes an option out of its table (a deletion in setup), or puts one back (a discard).
  std::optional<BootOptionRecord> Remove(bool driver, uint16_t number);
  void Restore(bool driver, BootOptionRecord record);

  // Tables for tests and for the seams that hand them to the engine.
  void SetForTest(std::vector<BootOptionRecord> boot, std::vector<BootOptionRecord> drivers);

 private:
  void Clear();
  void ReadOption(std::u16string_view variable, uint16_t number, bool driver);

  std::vector<BootOptionRecord> boot_;
  std::vector<BootOptionRecord> drivers_;
  uint16_t free_boot_number_ = 0xFFFF;
  uint16_t free_driver_number_ = 0xFFFF;
};

BootOptionTables& GetBootOptionTables();

// The new order: the stored entries whose option exists and is active, in their order; then the active options
// absent from it, in table order; then every inactive option, in table order. Each option appears once.
std::vector<uint16_t> RebuiltOrder(std::span<const uint16_t> stored, std::span<const BootOptionRecord> options);

// " (%dMB) " for a disk's option: the size of the whole disk that the path leads to; empty for other paths.
std::u16string GetDiskSizeSuffix(ByteView device_path);

}  // namespace kova::post
