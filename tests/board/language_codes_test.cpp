#include "board/language_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

uint32_t TableCrc(efi::RuntimeServices table) {
  table.header.crc32 = 0;
  uint32_t crc = 0;
  kova::GetBootServices()->calculate_crc32(&table, sizeof(table), &crc);
  return crc;
}

std::string CodesRead() {
  const auto variable = ReadVariable(u"PlatformLangCodes", efi::kGlobalVariableGuid);
  if (!variable) return "(none)";
  return std::string(variable->data.begin(), variable->data.end());
}

TEST(LanguageOverlay, ReadsOfTheLockedCodesGiveTheNineLanguagesAndTheTableStaysSound) {
  test::TestFirmware firmware;
  efi::RuntimeServices& table = *firmware.runtime_services();
  const auto firmware_get_variable = table.get_variable;
  ASSERT_EQ(CodesRead(), std::string("en;fr;en-US;fr-FR") + '\0');

  ASSERT_EQ(InstallLanguageOverlay(), Status::kSuccess);
  EXPECT_NE(table.get_variable, firmware_get_variable);
  EXPECT_EQ(table.header.crc32, TableCrc(table));
  EXPECT_EQ(CodesRead(), std::string("en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR") + '\0');
  EXPECT_EQ(ReadVariable(u"PlatformLangCodes", efi::kGlobalVariableGuid)->attributes,
            efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess);
  // Everything else is the firmware's, and the size protocol holds.
  EXPECT_EQ(ReadVariable(u"PlatformLang", efi::kGlobalVariableGuid)->data, (Bytes{'e', 'n', 0}));
  uint64_t size = 4;
  char small[4];
  EXPECT_EQ(table.get_variable(u"PlatformLangCodes", &efi::kGlobalVariableGuid, nullptr, &size, small),
            Status::kBufferTooSmall);
  EXPECT_EQ(size, sizeof(kPlatformLanguageCodes));
  constexpr efi::Guid kOther = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(ReadVariable(u"PlatformLangCodes", kOther).status(), Status::kNotFound);
  EXPECT_EQ(ReadVariable(u"PlatformLangCodesX", efi::kGlobalVariableGuid).status(), Status::kNotFound);
  EXPECT_EQ(ReadVariable(u"PlatformLang", kOther).status(), Status::kNotFound);
  EXPECT_EQ(InstallLanguageOverlay(), Status::kAlreadyStarted);
  RemoveLanguageOverlay();
  EXPECT_EQ(table.get_variable, firmware_get_variable);
}

TEST(LanguageOverlay, EndingBootServicesPutsTheFirmwaresEntryAndChecksumBack) {
  test::TestFirmware firmware;
  efi::RuntimeServices& table = *firmware.runtime_services();
  const efi::RuntimeServices before = table;
  ASSERT_EQ(InstallLanguageOverlay(), Status::kSuccess);

  efi::BootServices& boot = *firmware.boot_services();
  uint64_t size = 0, key = 0, descriptor_size = 0;
  uint32_t version = 0;
  boot.get_memory_map(&size, nullptr, &key, &descriptor_size, &version);
  std::vector<efi::MemoryDescriptor> map(size / sizeof(efi::MemoryDescriptor) + 1);
  size = map.size() * sizeof(efi::MemoryDescriptor);
  ASSERT_EQ(boot.get_memory_map(&size, map.data(), &key, &descriptor_size, &version), Status::kSuccess);
  ASSERT_EQ(boot.exit_boot_services(firmware.image_handle(), key), Status::kSuccess);
  EXPECT_EQ(table.get_variable, before.get_variable);
  EXPECT_EQ(table.header.crc32, before.header.crc32);

  // Undoing again, by hand, changes nothing.
  RemoveLanguageOverlay();
  EXPECT_EQ(table.get_variable, before.get_variable);
  EXPECT_EQ(table.header.crc32, before.header.crc32);
}

}  // namespace
}  // namespace kova::board
