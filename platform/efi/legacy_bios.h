#pragma once
// The legacy BIOS protocol of firmware with a compatibility module, for booting BIOS devices. Only the parts that a
// boot manager uses are typed: the BBS table and the GetBbsInfo and LegacyBoot calls; the other slots keep the
// layout. Firmware of today has no compatibility module and so lacks the protocol: code that uses it treats its
// absence as "no legacy devices".

#include "platform/efi/device_path.h"

namespace kova::efi {

inline constexpr uint16_t kBbsDoNotBootFrom = 0xFFFC;
inline constexpr uint16_t kBbsLowestPriority = 0xFFFD;
inline constexpr uint16_t kBbsUnprioritizedEntry = 0xFFFE;
inline constexpr uint16_t kBbsIgnoreEntry = 0xFFFF;

namespace bbs_type {
inline constexpr uint16_t kFloppy = 0x01;
inline constexpr uint16_t kHardDisk = 0x02;
inline constexpr uint16_t kCdRom = 0x03;
inline constexpr uint16_t kPcmcia = 0x04;
inline constexpr uint16_t kUsb = 0x05;
inline constexpr uint16_t kEmbeddedNetwork = 0x06;
inline constexpr uint16_t kBevDevice = 0x80;
inline constexpr uint16_t kUnknown = 0xFF;
}  // namespace bbs_type

#pragma pack(push, 1)

// One legacy boot device. Strings are real-mode pointers (segment:offset) into the legacy region.
struct BbsTableEntry {
  uint16_t boot_priority;
  uint32_t bus;
  uint32_t device;
  uint32_t function;
  uint8_t class_code;
  uint8_t sub_class;
  uint16_t mfg_string_offset;
  uint16_t mfg_string_segment;
  uint16_t device_type;
  uint16_t status_flags;
  uint16_t boot_handler_offset;
  uint16_t boot_handler_segment;
  uint16_t desc_string_offset;
  uint16_t desc_string_segment;
  uint32_t init_per_reserved;
  uint32_t additional_irq13_handler;
  uint32_t additional_irq18_handler;
  uint32_t additional_irq19_handler;
  uint32_t additional_irq40_handler;
  uint8_t assigned_drive_number;
  uint32_t additional_irq41_handler;
  uint32_t additional_irq46_handler;
  uint32_t ibv1;
  uint32_t ibv2;
};
static_assert(sizeof(BbsTableEntry) == 69);
static_assert(offsetof(BbsTableEntry, device_type) == 20 && offsetof(BbsTableEntry, desc_string_offset) == 28);

#pragma pack(pop)

#pragma pack(push, 1)

// The per-channel IDE information that GetBbsInfo also returns: the controller and the IDENTIFY data of both
// drives of the channel.
struct HddInfo {
  uint16_t status;
  uint32_t bus;
  uint32_t device;
  uint32_t function;
  uint16_t command_base_address;
  uint16_t control_base_address;
  uint16_t bus_master_address;
  uint8_t hdd_irq;
  uint16_t identify_drive[2][256];
};
static_assert(offsetof(HddInfo, identify_drive) == 21 && sizeof(HddInfo) == 21 + 1024);

#pragma pack(pop)

struct LegacyBiosProtocol {
  static constexpr Guid kGuid = {0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};

  void* int86;
  void* far_call86;
  void* check_pci_rom;
  void* install_pci_rom;
  // Boots the device of a BBS device path; returns only on failure.
  Status(EFIAPI* legacy_boot)(LegacyBiosProtocol* self, BbsNode* boot_option, uint32_t load_option_size,
                              void* load_option);
  void* update_keyboard_led_status;
  // The table stays the firmware's; its entries can be reprioritised in place.
  Status(EFIAPI* get_bbs_info)(LegacyBiosProtocol* self, uint16_t* hdd_count, HddInfo** hdd_info, uint16_t* bbs_count,
                               BbsTableEntry** bbs_table);
  void* shadow_all_legacy_oproms;
  void* prepare_to_boot_efi;
  void* get_legacy_region;
  void* copy_legacy_region;
  void* boot_unconventional_device;
};
static_assert(offsetof(LegacyBiosProtocol, legacy_boot) == 32);
static_assert(offsetof(LegacyBiosProtocol, get_bbs_info) == 48);
static_assert(sizeof(LegacyBiosProtocol) == 96);

}  // namespace kova::efi
