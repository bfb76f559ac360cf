#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "board/board_items.h"
#include "board/edid.h"
#include "board/machine_variables.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

constexpr efi::Guid kVendor = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

void AddRecord(Bytes& file, std::u16string_view name, ByteView data, uint32_t attributes = 7) {
  const auto put = [&](const void* bytes, size_t size) {
    file.insert(file.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  };
  const uint16_t length = static_cast<uint16_t>(name.size());
  const uint32_t size = static_cast<uint32_t>(data.size());
  put(&attributes, 4);
  put(&kVendor, 16);
  put(&length, 2);
  put(&size, 4);
  put(name.data(), name.size() * 2);
  put(data.data(), data.size());
}

TEST(MachineVariables, RecordsSetAndDeleteVariablesAndAShortRecordStops) {
  test::TestFirmware firmware;
  firmware.variables().Put(u"Old", kVendor, 7, Bytes{9});
  Bytes file;
  const uint8_t value[] = {1, 2, 3};
  AddRecord(file, u"Fresh", value);
  AddRecord(file, u"Old", {});
  ASSERT_EQ(ApplyMachineVariables(file).value_or(99), 2u);
  EXPECT_EQ(firmware.variables().Read(u"Fresh", kVendor), (Bytes{1, 2, 3}));
  EXPECT_FALSE(firmware.variables().Read(u"Old", kVendor));

  file.resize(file.size() - 1);
  AddRecord(file, u"Cut", value);
  file.resize(file.size() - 2);
  EXPECT_FALSE(ApplyMachineVariables(file).ok());
}

TEST(BoardDisplay, TheEdidNamesItsNativeSizeAndSumsToZero) {
  const EdidBlock edid = BuildEdid(1920, 1080);
  EXPECT_EQ(std::accumulate(edid.begin(), edid.end(), 0) % 256, 0);
  EXPECT_EQ(((edid[58] & 0xF0) << 4) | edid[56], 1920);
  EXPECT_EQ(((edid[61] & 0xF0) << 4) | edid[59], 1080);
  EXPECT_NE(edid[24] & 0x02, 0);
}

TEST(BoardItems, TheBoardsChoiceIsWrittenOnceAndKeptAfterwards) {
  test::TestFirmware firmware;
  constexpr efi::Guid kItems = {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
  ASSERT_EQ(InstallBoardItemControl(), Status::kSuccess);
  const auto written = firmware.variables().Read(u"SIBoardItemControl", kItems);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), kBoardItemControlSize);
  EXPECT_EQ((*written)[1], 1);
  EXPECT_EQ((*written)[7], 1);
  EXPECT_EQ((*written)[9], 0);
  EXPECT_EQ((*written)[24], 1);
  Bytes changed = *written;
  changed[7] = 0;
  firmware.variables().Put(u"SIBoardItemControl", kItems, 7, changed);
  ASSERT_EQ(InstallBoardItemControl(), Status::kSuccess);
  EXPECT_EQ(firmware.variables().Read(u"SIBoardItemControl", kItems), changed);
}

}  // namespace
}  // namespace kova::board
