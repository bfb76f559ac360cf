#include "post/boot/boot_options.h"

#include <gtest/gtest.h>

#include "engine/store/legacy_dev_order.h"
#include "platform/device_path.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/boot/load_option.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr uint32_t kStored = kVariableNonVolatileAccess;

Bytes LoadOptionBytes(uint32_t attributes, std::u16string_view description, ByteView paths, ByteView extra = {}) {
  Bytes out;
  AppendBytes(out, attributes);
  AppendBytes(out, static_cast<uint16_t>(paths.size()));
  for (const char16_t c : description) AppendBytes(out, c);
  AppendBytes(out, char16_t{0});
  AppendBytes(out, paths);
  AppendBytes(out, extra);
  return out;
}

Bytes LoaderPath() {
  const auto path = DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  return Bytes(path->bytes().begin(), path->bytes().end());
}

std::vector<uint16_t> Order(test::TestFirmware& firmware, std::u16string_view name) {
  const auto value = firmware.variables().Read(name);
  return value ? ParseOrder(*value) : std::vector<uint16_t>{};
}

TEST(LoadOption, MalformedOptionsAreRefusedWhereTheyAreRead) {
  const Bytes path = LoaderPath();
  const Bytes good = LoadOptionBytes(1, u"Disk", path, Bytes{1, 2, 3});
  Bytes zero_length_node = LoadOptionBytes(1, u"x", Bytes{4, 4, 0, 0, 0x7F, 0xFF, 4, 0});
  Bytes no_terminator;
  AppendBytes(no_terminator, uint32_t{1});
  AppendBytes(no_terminator, uint16_t{4});
  AppendBytes(no_terminator, char16_t{u'a'});
  const struct {
    const char* what;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"well formed", good, true},
      {"truncated", Bytes(good.begin(), good.end() - 8), false},
      {"no description terminator", no_terminator, false},
      {"a node of length 0", zero_length_node, false},
      {"an empty path list", LoadOptionBytes(1, u"x", {}), false},
      {"list length past the variable", LoadOptionBytes(1, u"x", Bytes(path.begin(), path.end() - 4)), false},
      {"header only", Bytes{1, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLoadOption(c.bytes).has_value(), c.accepted) << c.what;
  const auto option = ParseLoadOption(good);
  ASSERT_TRUE(option);
  EXPECT_EQ(option->description, u"Disk");
  EXPECT_EQ(option->optional_data, (Bytes{1, 2, 3}));
}

TEST(LoadOption, NamesAreMatchedByLengthAndHexDigits) {
  const struct {
    std::u16string name;
    std::optional<OptionKind> kind;
    uint16_t number;
  } cases[] = {
      {u"Boot0001", OptionKind::kBoot, 1}, {u"boot000a", OptionKind::kBoot, 10},
      {u"BOOT0001", OptionKind::kBoot, 1}, {u"Driver00FF", OptionKind::kDriver, 0xFF},
      {u"Key0001", OptionKind::kKey, 1},   {u"Boot001", std::nullopt, 0},
      {u"BootOrder", std::nullopt, 0},     {u"Boot00G1", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOptionName(c.name);
    ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << std::string(c.name.begin(), c.name.end());
    if (parsed) {
      EXPECT_EQ(parsed->kind, *c.kind);
      EXPECT_EQ(parsed->number, c.number);
    }
  }
  EXPECT_EQ(FormatOptionName(OptionKind::kDriver, 0xA), u"Driver000A");
}

TEST(BootOrder, ActiveStoredEntriesFirstThenTheRest) {
  const auto record = [](uint16_t number, bool active) {
    BootOptionRecord r;
    r.number = number;
    r.attributes = active ? BootOptionRecord::kActive : 0;
    return r;
  };
  const std::vector<BootOptionRecord> table = {record(1, true), record(2, false), record(3, true), record(4, false)};
  const struct {
    std::vector<uint16_t> stored;
    std::vector<uint16_t> rebuilt;
  } cases[] = {
      {{2, 3, 9}, {3, 1, 2, 4}},
      {{}, {1, 3, 2, 4}},
      {{3, 3, 1}, {3, 1, 2, 4}},  // each option once
      {{4, 1}, {1, 3, 2, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(RebuiltOrder(c.stored, table), c.rebuilt);
}

TEST(BootOptions, EnumerationOrdersTheStoredOptions) {
  test::TestFirmware firmware;
  const Bytes path = LoaderPath();
  firmware.variables().Put(u"Boot0001", kStored, LoadOptionBytes(1, u"First", path));
  firmware.variables().Put(u"Boot0002", kStored, LoadOptionBytes(0, u"Second", path));
  firmware.variables().Put(u"Boot0003", kStored, LoadOptionBytes(1, u"Third", path, Bytes{9, 9}));
  firmware.variables().Put(u"BootOrder", kStored, OrderBytes({2, 3, 9}));
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(Order(firmware, u"BootOrder"), (std::vector<uint16_t>{3, 1, 2}));
  ASSERT_EQ(tables.boot().size(), 3u);
  EXPECT_EQ(tables.FindBoot(3)->optional_data, (Bytes{9, 9}));
  EXPECT_EQ(tables.FindBoot(2)->name, u"Second");
  EXPECT_EQ(firmware.variables().Read(u"BootManager", kBootManagerGuid), (Bytes{3, 0}));
  EXPECT_EQ(firmware.variables().Read(u"BootNowCount", kBootNowCountGuid), (Bytes{3, 0}));
  EXPECT_EQ(tables.BootOptionNameAt(0, true), u"Third");
  EXPECT_EQ(tables.BootOptionNameAt(1, false), u"Second");
  EXPECT_FALSE(tables.BootOptionNameAt(3, false));

  // A truncated option changes nothing.
  Bytes truncated = LoadOptionBytes(1, u"Broken", path);
  truncated.resize(truncated.size() - 6);
  firmware.variables().Put(u"Boot0004", kStored, truncated);
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(Order(firmware, u"BootOrder"), (std::vector<uint16_t>{3, 1, 2}));
  EXPECT_EQ(tables.boot().size(), 3u);
  EXPECT_EQ(tables.FindBoot(4), nullptr);
}

TEST(BootOptions, FreeNumbersAndDriversAndOneRecordPerNumber) {
  test::TestFirmware firmware;
  const Bytes path = LoaderPath();
  firmware.variables().Put(u"BootFFFF", kStored, LoadOptionBytes(1, u"a", path));
  firmware.variables().Put(u"BootFFFE", kStored, LoadOptionBytes(1, u"b", path));
  firmware.variables().Put(u"bootfffe", kStored, LoadOptionBytes(1, u"c", path));
  firmware.variables().Put(u"Driver0005", kStored, LoadOptionBytes(1, u"drv", path));
  firmware.variables().Put(u"Boot0007", efi::Guid{1, 2, 3, {}}, kStored, LoadOptionBytes(1, u"other vendor", path));
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(tables.boot().size(), 2u);
  EXPECT_EQ(tables.free_boot_number(), 0xFFFD);
  EXPECT_EQ(tables.free_driver_number(), 0xFFFF);
  EXPECT_EQ(Order(firmware, u"DriverOrder"), (std::vector<uint16_t>{5}));
  EXPECT_EQ(firmware.variables().Read(u"DriverManager", kDriverManagerGuid), (Bytes{1, 0}));
  EXPECT_EQ(firmware.variables().Read(u"LegacyDev", engine::kLegacyDevOrderGuid), (Bytes{0, 0}));
}

TEST(BootOptions, BootFlowSevenTakesOnlyTheFirstOrderedOption) {
  test::TestFirmware firmware;
  const Bytes path = LoaderPath();
  firmware.variables().Put(u"Boot0001", kStored, LoadOptionBytes(1, u"a", path));
  firmware.variables().Put(u"Boot0002", kStored, LoadOptionBytes(1, u"b", path));
  firmware.variables().Put(u"BootOrder", kStored, OrderBytes({2, 1}));
  firmware.variables().Put(u"BootFlow", kBootFlowGuid, efi::kVariableBootServiceAccess, BytesOf(uint32_t{7}));
  ASSERT_EQ(GetBootOptionTables().Enumerate(), Status::kSuccess);
  ASSERT_EQ(GetBootOptionTables().boot().size(), 1u);
  EXPECT_EQ(GetBootOptionTables().boot()[0].number, 2);
  EXPECT_FALSE(firmware.variables().Read(u"BootManager", kBootManagerGuid)) << "no order variable is written";
}

}  // namespace
}  // namespace kova::post

namespace kova::post {
namespace {

TEST(BootOptions, ADiskOptionIsNamedWithTheWholeDisksSize) {
  test::TestFirmware firmware;
  test::Volume& volume = firmware.volumes().Add({.label = u"STICK", .disk_blocks = 4096});
  const Bytes path = volume.FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_EQ(GetDiskSizeSuffix(path), u" (2MB) ") << "the disk's size, not the partition's";
  firmware.variables().Put(u"Boot0001", kStored, LoadOptionBytes(1, u"UEFI Stick  ", path));
  firmware.variables().Put(u"Driver0001", kStored, LoadOptionBytes(1, u"Driver  ", path));
  ASSERT_EQ(GetBootOptionTables().Enumerate(), Status::kSuccess);
  EXPECT_EQ(GetBootOptionTables().FindBoot(1)->name, u"UEFI Stick (2MB) ");
  EXPECT_EQ(GetBootOptionTables().FindDriver(1)->name, u"Driver  ") << "driver options keep their names";
  EXPECT_EQ(GetDiskSizeSuffix(LoaderPath()), u"") << "a path that names no disk";
}

}  // namespace
}  // namespace kova::post
