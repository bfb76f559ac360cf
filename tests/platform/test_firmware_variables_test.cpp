// The variable rules of the test firmware, which host tests rely on to behave as the real firmware does.

#include <gtest/gtest.h>

#include <string>

#include "tests/firmware/protocol_database.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kVendorGuid = {0x2D3C4B5A, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

Bytes BootOption(std::u16string_view description) {
  return MakeLoadOption(1, description, device_paths::Append(device_paths::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI"), {}));
}

TEST(TestFirmwareVariables, SetVariableFollowsTheFirmwaresRules) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  const Bytes good_option = BootOption(u"Disk");
  Bytes unterminated = good_option;
  unterminated.resize(10);  // the description runs off the end
  Bytes bad_path = BootOption(u"Disk");
  bad_path[bad_path.size() - 4] = 0x01;  // the last node is no longer an end node
  const uint16_t order[] = {1, 2};
  const uint8_t odd_order[] = {1, 0, 2};
  const uint8_t one = 1;
  const uint16_t word = 5;
  const uint32_t dword = 0;
  const uint64_t qword = 0;
  // A key option: key data with a count of 1 in its top bits, the option's CRC and number, then one key.
  const uint8_t key_one[] = {0, 0, 0, 0x40, 0, 0, 0, 0, 1, 0, 0x0C, 0, 0, 0};
  const uint8_t key_short[] = {0, 0, 0, 0x40, 0, 0, 0, 0, 1, 0};
  const struct {
    const char16_t* name;
    efi::Guid guid;
    uint32_t attributes;
    ByteView data;
    Status expected;
  } cases[] = {
      {u"Boot0001", kGlobalVariableGuid, kNvBsRt, good_option, Status::kSuccess},
      {u"Boot0001", kGlobalVariableGuid, kNvBsRt, unterminated, Status::kInvalidParameter},
      {u"Boot0002", kGlobalVariableGuid, kNvBsRt, bad_path, Status::kInvalidParameter},
      {u"Boot000a", kGlobalVariableGuid, kNvBsRt, good_option, Status::kInvalidParameter},
      {u"Boot0003", kGlobalVariableGuid, efi::kVariableBootServiceAccess, good_option, Status::kInvalidParameter},
      {u"BootOrder", kGlobalVariableGuid, kNvBsRt, BytesOf(order), Status::kSuccess},
      {u"BootOrder", kGlobalVariableGuid, kNvBsRt, odd_order, Status::kInvalidParameter},
      {u"PlatformLangCodes", kGlobalVariableGuid, kBsRt, BytesOf(one), Status::kWriteProtected},
      {u"OsIndicationsSupported", kGlobalVariableGuid, kBsRt, BytesOf(qword), Status::kWriteProtected},
      {u"BootOptionSupport", kGlobalVariableGuid, kBsRt, BytesOf(dword), Status::kWriteProtected},
      {u"SecureBoot", kGlobalVariableGuid, kBsRt, BytesOf(one), Status::kWriteProtected},
      {u"AuditMode", kGlobalVariableGuid, kBsRt, BytesOf(one), Status::kInvalidParameter},
      {u"MyOwnSetting", kGlobalVariableGuid, kNvBsRt, BytesOf(one), Status::kInvalidParameter},
      {u"MyOwnSetting", kVendorGuid, kNvBsRt, BytesOf(one), Status::kSuccess},
      {u"MyOwnSetting", kVendorGuid, kBsRt, BytesOf(one), Status::kInvalidParameter},  // attributes differ
      {u"RuntimeOnly", kVendorGuid, efi::kVariableRuntimeAccess, BytesOf(one), Status::kInvalidParameter},
      {u"Timeout", kGlobalVariableGuid, kNvBsRt, BytesOf(word), Status::kSuccess},
      {u"Timeout", kGlobalVariableGuid, kNvBsRt, BytesOf(one), Status::kInvalidParameter},
      {u"BootCurrent", kGlobalVariableGuid, kBsRt, BytesOf(word), Status::kSuccess},
      {u"Key0000", kGlobalVariableGuid, kNvBsRt, key_one, Status::kSuccess},
      {u"Key0001", kGlobalVariableGuid, kNvBsRt, key_short, Status::kInvalidParameter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt->set_variable(c.name, &c.guid, c.attributes, c.data.size(), c.data.data()), c.expected)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST(TestFirmwareVariables, SizeZeroDeletesAndAppendAdds) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(rt->set_variable(u"X", &kVendorGuid, kNvBsRt, 0, nullptr), Status::kNotFound);
  ASSERT_EQ(rt->set_variable(u"X", &kVendorGuid, kNvBsRt, 3, data), Status::kSuccess);
  ASSERT_EQ(rt->set_variable(u"X", &kVendorGuid, kNvBsRt | efi::kVariableAppendWrite, 3, data), Status::kSuccess);
  uint64_t size = 2;
  uint32_t attributes = 0;
  uint8_t buffer[8];
  EXPECT_EQ(rt->get_variable(u"X", &kVendorGuid, &attributes, &size, buffer), Status::kBufferTooSmall);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(attributes, kNvBsRt);
  EXPECT_EQ(rt->get_variable(u"X", &kVendorGuid, nullptr, &size, buffer), Status::kSuccess);
  EXPECT_EQ(Bytes(buffer, buffer + size), (Bytes{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(rt->set_variable(u"X", &kVendorGuid, 0, 0, nullptr), Status::kSuccess);
  EXPECT_EQ(rt->get_variable(u"X", &kVendorGuid, nullptr, &size, buffer), Status::kNotFound);
}

TEST(TestFirmwareVariables, SizeLimitsAreThoseOfTheFourMegabyteBuild) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  // Name "Big" takes 8 bytes; the largest non-volatile record is 33,792 bytes with its 60-byte header.
  const Bytes largest(33'792 - 60 - 8, 0x5A);
  EXPECT_EQ(rt->set_variable(u"Big", &kVendorGuid, kNvBsRt, largest.size(), largest.data()), Status::kSuccess);
  const Bytes too_big(largest.size() + 1, 0x5A);
  EXPECT_EQ(rt->set_variable(u"Big", &kVendorGuid, kNvBsRt, too_big.size(), too_big.data()), Status::kInvalidParameter);
  EXPECT_EQ(rt->set_variable(u"BigVolatile", &kVendorGuid, kBsRt, too_big.size(), too_big.data()), Status::kSuccess);

  uint64_t maximum = 0, remaining = 0, largest_size = 0;
  ASSERT_EQ(rt->query_variable_info(kNvBsRt, &maximum, &remaining, &largest_size), Status::kSuccess);
  EXPECT_EQ(maximum, 262'044u);
  EXPECT_EQ(largest_size, 33'732u);
  // Fill the store: writes stop with EFI_OUT_OF_RESOURCES, not with a corrupt store.
  const Bytes fill(largest.size() - 4, 0x5A);  // "FillA" is 4 bytes longer than "Big"
  Status status = Status::kSuccess;
  for (int i = 0; i < 20 && status == Status::kSuccess; ++i) {
    const std::u16string name = u"Fill" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    status = rt->set_variable(name.c_str(), &kVendorGuid, kNvBsRt, fill.size(), fill.data());
  }
  EXPECT_EQ(status, Status::kOutOfResources);
}

TEST(TestFirmwareVariables, APowerCycleKeepsOnlyNonVolatileVariables) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  const uint8_t one = 1;
  ASSERT_EQ(rt->set_variable(u"Kept", &kVendorGuid, kNvBsRt, 1, &one), Status::kSuccess);
  ASSERT_EQ(rt->set_variable(u"Gone", &kVendorGuid, kBsRt, 1, &one), Status::kSuccess);
  firmware.PowerCycle();
  EXPECT_TRUE(firmware.variables().Read(u"Kept", kVendorGuid));
  EXPECT_FALSE(firmware.variables().Read(u"Gone", kVendorGuid));
}

TEST(TestFirmwareVariables, InjectedWriteFailuresChangeNothing) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  const uint8_t one = 1;
  firmware.variables().FailNextWrites(1, Status::kDeviceError);
  EXPECT_EQ(rt->set_variable(u"A", &kVendorGuid, kNvBsRt, 1, &one), Status::kDeviceError);
  EXPECT_FALSE(firmware.variables().Read(u"A", kVendorGuid));
  EXPECT_EQ(rt->set_variable(u"A", &kVendorGuid, kNvBsRt, 1, &one), Status::kSuccess);
}

TEST(TestFirmwareVariables, GetNextVariableNameWalksEveryVariableOnce) {
  TestFirmware firmware;
  auto* rt = firmware.runtime_services();
  const size_t total = firmware.variables().all().size();
  std::u16string name(1, u'\0');
  efi::Guid guid{};
  size_t seen = 0;
  for (;;) {
    uint64_t size = name.size() * 2;
    Status status = rt->get_next_variable_name(&size, name.data(), &guid);
    if (status == Status::kBufferTooSmall) {
      name.resize(size / 2);
      status = rt->get_next_variable_name(&size, name.data(), &guid);
    }
    if (status == Status::kNotFound) break;
    ASSERT_EQ(status, Status::kSuccess);
    ++seen;
  }
  EXPECT_EQ(seen, total);
  uint64_t size = 16;
  char16_t unknown[8] = u"Nope";
  EXPECT_EQ(rt->get_next_variable_name(&size, unknown, &guid), Status::kInvalidParameter);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST(TestFirmwareVariables, TheFirmwaresSetupOptionComesBackAfterEveryReset) {
  TestFirmware firmware;
  const uint16_t order[] = {3};
  firmware.variables().Put(u"Boot0000", kNvBsRt, BootOption(u"Disk"));
  firmware.variables().Put(u"BootOrder", kNvBsRt, BytesOf(order));
  EXPECT_EQ(firmware.AddFirmwareSetupOption(), 1);
  EXPECT_EQ(firmware.variables().Read(u"BootOrder"), (Bytes{3, 0, 1, 0}));
  // The driver deletes it; the next boot brings it back.
  firmware.variables().Remove(u"Boot0001");
  firmware.variables().Put(u"BootOrder", kNvBsRt, BytesOf(order));
  firmware.PowerCycle();
  EXPECT_TRUE(firmware.variables().Read(u"Boot0001"));
  EXPECT_EQ(firmware.variables().Read(u"BootOrder"), (Bytes{3, 0, 1, 0}));
}

}  // namespace
}  // namespace kova::test
