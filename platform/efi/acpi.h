#pragma once
// ACPI: the root pointers in the configuration table, the common table header, the boot graphics table, and the
// protocol that installs tables.

#include "platform/efi/base.h"

namespace kova::efi {

inline constexpr Guid kAcpi10TableGuid = {0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr Guid kAcpi20TableGuid = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
inline constexpr Guid kSmbiosTableGuid = {0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr Guid kSmbios3TableGuid = {
    0xF2FD1544, 0x9794, 0x4A2C, {0x99, 0x2E, 0xE5, 0xBB, 0xCF, 0x20, 0xE3, 0x94}};

#pragma pack(push, 1)

// "RSD PTR "; the first 20 bytes (revision 0) sum to 0, and with revision 2 all `length` bytes too.
struct AcpiRsdp {
  char signature[8];
  uint8_t checksum;
  char oem_id[6];
  uint8_t revision;
  uint32_t rsdt_address;
  uint32_t length;
  uint64_t xsdt_address;
  uint8_t extended_checksum;
  uint8_t reserved[3];
};
static_assert(sizeof(AcpiRsdp) == 36);

// The header of every system description table; the whole table's bytes sum to 0.
struct AcpiDescriptionHeader {
  uint32_t signature;
  uint32_t length;
  uint8_t revision;
  uint8_t checksum;
  char oem_id[6];
  uint64_t oem_table_id;
  uint32_t oem_revision;
  uint32_t creator_id;
  uint32_t creator_revision;
};
static_assert(sizeof(AcpiDescriptionHeader) == 36);

constexpr uint32_t AcpiSignature(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

inline constexpr uint32_t kBgrtSignature = AcpiSignature('B', 'G', 'R', 'T');
inline constexpr uint8_t kBgrtStatusDisplayed = 0x01;
inline constexpr uint8_t kBgrtImageTypeBitmap = 0;

// The boot graphics resource table: where the boot logo lies and whether it is still on the screen.
struct AcpiBgrt {
  AcpiDescriptionHeader header;
  uint16_t version;
  uint8_t status;
  uint8_t image_type;
  uint64_t image_address;
  uint32_t image_offset_x;
  uint32_t image_offset_y;
};
static_assert(sizeof(AcpiBgrt) == 56 && offsetof(AcpiBgrt, status) == 38);

#pragma pack(pop)

struct AcpiTableProtocol {
  static constexpr Guid kGuid = {0xFFE06BDD, 0x6107, 0x46A6, {0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C}};

  // The firmware copies the table and fixes its checksum.
  Status(EFIAPI* install_acpi_table)(AcpiTableProtocol* self, const void* acpi_table_buffer,
                                     uint64_t acpi_table_buffer_size, uint64_t* table_key);
  Status(EFIAPI* uninstall_acpi_table)(AcpiTableProtocol* self, uint64_t table_key);
};
static_assert(sizeof(AcpiTableProtocol) == 16);

}  // namespace kova::efi
