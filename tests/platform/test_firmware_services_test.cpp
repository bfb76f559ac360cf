// The smaller services of the test firmware: device paths as text, collation, ACPI tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

TEST_F(FirmwareTest, DevicePathsPrintAsTheFirmwarePrintsThem) {
  Volume& usb = firmware.volumes().Add(u"USB", true);
  Volume& disk = firmware.volumes().Add(u"DISK", false);
  const struct {
    Bytes path;
    std::u16string text;
  } cases[] = {
      {usb.FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI"),
       u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x0,0x0)/HD(1,MBR,0x0000004B,0x1,0x7FF)/\\EFI\\BOOT\\BOOTX64.EFI"},
      {disk.disk_path(), u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)"},
      {firmware.firmware_volume().FilePath(TestFirmware::kDriverFile),
       u"Fv(4B4F5641-0F56-4D61-696E-566F6C756D65)/FvFile(4B4F5641-0D72-4976-6572-46696C650001)"},
      {device_paths::Append(device_paths::Node(0x03, 0x7E, {0xAB}), {}), u"Path(3,126,AB)"},
  };
  auto* to_text = firmware.protocols().Find<efi::DevicePathToTextProtocol>(
      firmware.protocols().HandlesWith(efi::DevicePathToTextProtocol::kGuid).front());
  for (const auto& c : cases) {
    efi::Char16* text = to_text->convert_device_path_to_text(
        reinterpret_cast<const efi::DevicePathProtocol*>(c.path.data()), false, false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), c.text);
    firmware.boot_services()->free_pool(text);
  }
}

TEST_F(FirmwareTest, CollationFoldsCaseAndMatchesPatterns) {
  void* interface = nullptr;
  ASSERT_EQ(firmware.boot_services()->locate_protocol(&efi::UnicodeCollation2Protocol::kGuid, nullptr, &interface),
            Status::kSuccess);
  auto* collation = static_cast<efi::UnicodeCollation2Protocol*>(interface);
  EXPECT_EQ(collation->stri_coll(collation, u"Profile.PRF", u"PROFILE.prf"), 0);
  EXPECT_LT(collation->stri_coll(collation, u"a", u"B"), 0);
  const struct {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
  } cases[] = {
      {u"BIOS.CAP", u"*.cap", true},    {u"BIOS.CAP.bak", u"*.cap", false}, {u"B1.CAP", u"B?.CAP", true},
      {u"B1.CAP", u"B[0-9].CAP", true}, {u"BX.CAP", u"B[0-9].CAP", false},
  };
  for (const auto& c : cases) EXPECT_EQ(collation->metai_match(collation, c.name, c.pattern), c.matches);
}

TEST_F(FirmwareTest, MultipleInterfacesGoOnAndOffOneHandleTogether) {
  static constexpr efi::Guid kFirst = {0x6B0E3C11, 0x1A2B, 0x4C3D, {0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xA5}};
  static constexpr efi::Guid kSecond = {0x6B0E3C12, 0x1A2B, 0x4C3D, {0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94, 0xA5}};
  int first = 0;
  int second = 0;
  efi::BootServices* boot = firmware.boot_services();
  efi::Handle handle = nullptr;
  ASSERT_EQ(boot->install_multiple_protocol_interfaces(&handle, &kFirst, &first, &kSecond, &second, nullptr),
            Status::kSuccess);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(firmware.protocols().HandlesWith(kFirst), std::vector<efi::Handle>{handle});
  EXPECT_EQ(firmware.protocols().HandlesWith(kSecond), std::vector<efi::Handle>{handle});
  void* found = nullptr;
  ASSERT_EQ(boot->handle_protocol(handle, &kSecond, &found), Status::kSuccess);
  EXPECT_EQ(found, &second) << "each GUID keeps the interface that followed it";

  ASSERT_EQ(boot->uninstall_multiple_protocol_interfaces(handle, &kFirst, &first, &kSecond, &second, nullptr),
            Status::kSuccess);
  EXPECT_TRUE(firmware.protocols().HandlesWith(kFirst).empty());
  EXPECT_TRUE(firmware.protocols().HandlesWith(kSecond).empty());
}

TEST_F(FirmwareTest, InstalledAcpiTablesGetTheirChecksumAndAKey) {
  efi::AcpiBgrt bgrt{};
  bgrt.header.signature = efi::kBgrtSignature;
  bgrt.header.length = sizeof(bgrt);
  bgrt.status = efi::kBgrtStatusDisplayed;
  auto* acpi = firmware.acpi_tables().protocol();
  uint64_t key = 0;
  ASSERT_EQ(acpi->install_acpi_table(acpi, &bgrt, sizeof(bgrt), &key), Status::kSuccess);
  const auto found = firmware.acpi_tables().Find(efi::kBgrtSignature);
  ASSERT_EQ(found.size(), 1u);
  uint8_t sum = 0;
  for (const uint8_t byte : found[0]) sum = static_cast<uint8_t>(sum + byte);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(acpi->uninstall_acpi_table(acpi, key), Status::kSuccess);
  EXPECT_EQ(acpi->uninstall_acpi_table(acpi, key), Status::kNotFound);
}

}  // namespace
}  // namespace kova::test
