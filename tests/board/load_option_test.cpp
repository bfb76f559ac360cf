#include "board/load_option.h"

#include <gtest/gtest.h>

#include "board/boot_options.h"
#include "platform/efi/guids.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

constexpr efi::Guid kFile = {0x462CAA21, 0x7614, 0x4503, {0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31}};

Bytes Option(uint32_t attributes, std::u16string_view description, ByteView path, ByteView data = {}) {
  Bytes bytes;
  const auto put = [&](const auto& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(value));
  };
  put(attributes);
  put(static_cast<uint16_t>(path.size()));
  for (char16_t c : description) put(c);
  put(char16_t{0});
  bytes.insert(bytes.end(), path.begin(), path.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST(LoadOption, ParsesTheStoredLayout) {
  const DevicePath path = DevicePath::FirmwareFile(kFile);
  const auto option = ParseLoadOption(Option(0x109, u"UiApp", path.bytes(), Bytes{1, 2, 3}));
  ASSERT_TRUE(option);
  EXPECT_EQ(option->attributes, 0x109u);
  EXPECT_EQ(option->description, u"UiApp");
  EXPECT_EQ(option->path, path);
  EXPECT_EQ(option->optional_data, (Bytes{1, 2, 3}));
  EXPECT_TRUE(IsFirmwareSetupOption(*option));
}

TEST(LoadOption, MalformedOptionsAreRefused) {
  const DevicePath path = DevicePath::FirmwareFile(kFile);
  Bytes good = Option(1, u"Disk", path.bytes());
  const Bytes unterminated = {1, 0, 0, 0, 4, 0, 'D', 0, 'i', 0};
  Bytes long_path_length = good;
  long_path_length[4] = 0xFF;
  const Bytes short_path = Option(1, u"Disk", path.bytes().first(4));
  for (const Bytes& bad : {Bytes{}, Bytes{1, 0, 0}, unterminated, long_path_length, short_path}) {
    EXPECT_FALSE(ParseLoadOption(bad));
  }
  EXPECT_TRUE(ParseLoadOption(good));
}

TEST(LoadOption, OrdersAndNames) {
  EXPECT_EQ(ParseOrder(Bytes{1, 0, 0x0A, 0, 0xFF}), (std::vector<uint16_t>{1, 10}));
  EXPECT_EQ(OptionName(u"Boot", 0x000A), u"Boot000A");
  EXPECT_EQ(OptionName(u"Driver", 0xBEEF), u"DriverBEEF");
}

TEST(BootOptions, TheFirmwaresSetupOptionGoesAndTheOthersStay) {
  test::TestFirmware firmware;
  auto& variables = firmware.variables();
  const DevicePath path = DevicePath::FirmwareFile(kFile);
  constexpr uint32_t kNvBsRt = 7;
  variables.Put(u"Boot0000", kNvBsRt, Option(0x109, u"UiApp", path.bytes()));
  variables.Put(u"Boot0001", kNvBsRt, Option(1, u"USB disk", path.bytes()));
  variables.Put(u"Boot0002", kNvBsRt, Option(0x101, u"UiApp shortcut", path.bytes()));  // not the firmware's
  variables.Put(u"BootOrder", kNvBsRt, Bytes{1, 0, 0, 0, 2, 0});

  RemoveFirmwareSetupOption();
  EXPECT_FALSE(variables.Read(u"Boot0000"));
  EXPECT_TRUE(variables.Read(u"Boot0001"));
  EXPECT_TRUE(variables.Read(u"Boot0002"));
  EXPECT_EQ(variables.Read(u"BootOrder"), (Bytes{1, 0, 2, 0}));
  EXPECT_EQ(variables.AttributesOf(u"BootOrder"), kNvBsRt);

  // Nothing to remove: BootOrder is not written again.
  const size_t writes = variables.writes().size();
  RemoveFirmwareSetupOption();
  EXPECT_EQ(variables.writes().size(), writes);
}

TEST(BootOptions, ActiveDriverOptionsStartInDriverOrder) {
  test::TestFirmware firmware;
  auto& variables = firmware.variables();
  constexpr uint32_t kNvBsRt = 7;
  constexpr efi::Guid kSecond = {0x462CAA22, 0x7614, 0x4503, {0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31}};
  const DevicePath first = DevicePath::FirmwareFile(kFile);
  const DevicePath second = DevicePath::FirmwareFile(kSecond);
  const DevicePath missing = DevicePath::FirmwareFile(efi::Guid{0x9, 0x9, 0x9, {9, 9, 9, 9, 9, 9, 9, 9}});
  std::vector<int> started;
  const auto driver = [&](int id) {
    return test::Images::Description{[&started, id](efi::Handle, efi::SystemTable*) {
                                       started.push_back(id);
                                       return Status::kSuccess;
                                     },
                                     test::Images::Kind::kDriver};
  };
  firmware.images().Register(first.bytes(), driver(1));
  firmware.images().Register(second.bytes(), driver(2));
  variables.Put(u"Driver0001", kNvBsRt, Option(kLoadOptionActive, u"first", first.bytes()));
  variables.Put(u"Driver0002", kNvBsRt,
                Option(kLoadOptionActive | kLoadOptionForceReconnect, u"second", second.bytes()));
  variables.Put(u"Driver0003", kNvBsRt, Option(0, u"inactive", first.bytes()));
  variables.Put(u"Driver0004", kNvBsRt, Bytes{1, 0, 0, 0});  // malformed
  variables.Put(u"Driver0005", kNvBsRt, Option(kLoadOptionActive, u"not there", missing.bytes()));
  variables.Put(u"DriverOrder", kNvBsRt, Bytes{2, 0, 4, 0, 3, 0, 5, 0, 6, 0, 1, 0});

  StartDriverOptions();
  EXPECT_EQ(started, (std::vector<int>{2, 1}));
}

}  // namespace
}  // namespace kova::board
