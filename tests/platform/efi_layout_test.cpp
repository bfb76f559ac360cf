// Every declaration header, so that their layout checks hold on the host too, and the encodings that they pack.

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "platform/efi/acpi.h"
#include "platform/efi/block_io.h"
#include "platform/efi/component_name.h"
#include "platform/efi/console_control.h"
#include "platform/efi/decompress.h"
#include "platform/efi/device_path.h"
#include "platform/efi/driver_health.h"
#include "platform/efi/dxe_services.h"
#include "platform/efi/ffs.h"
#include "platform/efi/file.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/form_browser.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/guids.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_font.h"
#include "platform/efi/hii_image.h"
#include "platform/efi/hii_package.h"
#include "platform/efi/hii_string.h"
#include "platform/efi/hob.h"
#include "platform/efi/legacy_bios.h"
#include "platform/efi/load_file.h"
#include "platform/efi/loaded_image.h"
#include "platform/efi/pci_io.h"
#include "platform/efi/pointer.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/simple_text_output.h"
#include "platform/efi/status_code.h"
#include "platform/efi/system_table.h"
#include "platform/efi/unicode_collation.h"
#include "platform/efi/usb_io.h"

namespace kova::test {
namespace {

TEST(EfiLayout, PackedFieldsEncodeAsTheFirmwareReadsThem) {
  // A package of 0x012345 bytes of strings, and an opcode of 0x15 bytes that opens a scope.
  const auto package = efi::HiiPackageHeader::Make(0x012345, efi::hii_package::kStrings);
  EXPECT_EQ(BytesOf(package)[0], 0x45);
  EXPECT_EQ(BytesOf(package)[3], efi::hii_package::kStrings);
  EXPECT_EQ(package.Length(), 0x012345u);
  const auto op = efi::IfrOpHeader::Make(0x0E, 0x15, true);
  EXPECT_EQ(op.length_and_scope, 0x95);
  EXPECT_TRUE(op.Scope());
  EXPECT_EQ(op.Length(), 0x15);

  uint8_t size[3];
  efi::Store24(size, 0xABCDEF);
  EXPECT_EQ(size[0], 0xEF);
  EXPECT_EQ(efi::Load24(size), 0xABCDEFu);

  EXPECT_EQ(efi::PciRootBridgeAddress(1, 2, 3, 0x10), 0x01020310u);
  EXPECT_EQ(efi::PciRootBridgeAddress(0, 0, 0, 0x100), 0x10000000000u);
  EXPECT_EQ(efi::AcpiSignature('B', 'G', 'R', 'T'), 0x54524742u);
  EXPECT_EQ(efi::device_path::PnpId(0x0A03), 0x0A0341D0u);
  EXPECT_EQ(efi::text::Attribute(efi::text::kWhite, efi::text::kBlue), 0x1Fu);

  // A volume as QEMU's firmware dispatches it: memory-mapped, erase polarity 1, 8-byte alignment.
  constexpr uint32_t kVolumeAttributes = 0x00030C06;
  EXPECT_TRUE(kVolumeAttributes & efi::fvb2::kErasePolarity);
  EXPECT_TRUE(kVolumeAttributes & efi::fvb2::kMemoryMapped);
  EXPECT_EQ((kVolumeAttributes & efi::fvb2::kAlignmentMask) >> 16, 3u);
  // With erase polarity 1 a complete file's state reads inverted.
  EXPECT_EQ(static_cast<uint8_t>(~(efi::kFfsHeaderConstruction | efi::kFfsHeaderValid | efi::kFfsDataValid)), 0xF8);
}

}  // namespace
}  // namespace kova::test
