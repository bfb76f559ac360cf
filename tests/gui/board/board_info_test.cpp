// The board information's texts and the update capsule's lookup, apart from the board's services.
#include "gui/board/board_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/board/board_information.h"
#include "platform/efi/hob.h"
#include "platform/protocol.h"
#include "tests/common/guid_text.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

// The board publishes these interfaces under their own numbers; a wrong byte finds nothing on a real board.
TEST(BoardInfoInterfaces, AreKnownByTheirPublishedGuids) {
  const struct {
    efi::Guid guid;
    const char* text;
  } cases[] = {
      {board::ProcessorInfoRecord::kGuid, "C95F8BD2-6C07-488D-95D3-603597ACFABF"},
      {board::HardwareMonitorProtocol::kGuid, "4F52A445-7682-45AB-CEB2-152E0C2DB4E6"},
      {board::kDramVoltageGuid, "6895BF48-92A7-4AAE-BDC8-7E8B1231C4FF"},
      {board::MemorySlotProtocol::kGuid, "2B1A35EE-E799-40B4-A7BB-B3EA3535D1C7"},
      {board::ProcessorBrandProtocol::kGuid, "F109F361-370C-4D9C-B1AB-7CA2D4C8B3FF"},
      {board::ChipsetBridgeProtocol::kGuid, "DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB"},
      {board::MemoryProfileProtocol::kGuid, "20E28787-DF32-4BDA-B7E7-CBBDA3371EF8"},
      {board::PlatformStatusProtocol::kGuid, "9851740C-22E0-440D-9090-EF2D71C251C9"},
      {board::kVoltageReaders[0].guid, "2AE82C66-56F0-47CC-AC88-6413DF3D2B13"},
      {board::kVoltageReaders[1].guid, "6AFC9097-9A43-4BDC-80BF-487167967DB8"},
      {board::kVoltageReaders[3].guid, "D9E31335-3EAE-43A0-927D-353E730E9C02"},
      {board::kVoltageReaders[4].guid, "7A820971-026C-4413-8509-D128274A2B7B"},
      {board::kVoltageReaders[5].guid, "100B7135-7E0D-4F78-A011-5CBD6839E92A"},
      {board::kVoltageReaders[6].guid, "9655D846-8F47-4C1C-BC18-97C1837393AE"},
      {board::kVoltageReaders[7].guid, "BA096440-09FB-4703-A9FB-10EF9CA40778"},
      {board::kVoltageReaders[8].guid, "B5C460EC-F065-4B46-A46C-57A579B0BDA3"},
  };
  for (const auto& c : cases) EXPECT_EQ(GuidText(c.guid), c.text);
}

Status EFIAPI ReadLongModule(uint8_t, board::MemorySlotRecord* record) {
  *record = {};
  const std::u16string_view text = u"KOVA DDR4-3600 CL16 Extreme Performance Module K36";
  text.copy(record->module_text, board::MemorySlotRecord::kTextCharacters - 1);
  record->size_mb = 16384;
  record->speed_mhz = 3600;
  return Status::kSuccess;
}

// A slot's text holds at most 80 characters, whatever the module calls itself.
TEST(BoardInfoTexts, ALongModuleNameIsCutToTheTextLength) {
  TestFirmware firmware;
  board::MemorySlotProtocol slots{ReadLongModule};
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &slots), Status::kSuccess);
  std::optional<std::u16string> text;
  gui::GetBoardInfoProvider().get_dimm_slot_text(2, text);
  ASSERT_TRUE(text);
  const std::u16string full = std::u16string(gui::kLabelColour) + u"DIMM_B1: " + std::u16string(gui::kValueColour) +
                              u"KOVA DDR4-3600 CL16 Extreme Performance Module K36 16384MB 3600MHz";
  EXPECT_EQ(*text, full.substr(0, gui::kMaxTextCharacters));
}

TEST(BoardInfoTexts, RatiosKeepTheDigitsOfTheirFraction) {
  const struct {
    uint64_t thousandths;
    const char16_t* text;
  } cases[] = {{36000, u"36x"},    {36200, u"36.2x"},   {36250, u"36.25x"}, {36205, u"36.205x"},
               {36050, u"36.05x"}, {36005, u"36.005x"}, {0, u"0x"}};
  for (const auto& c : cases) EXPECT_EQ(gui::FormatRatio(c.thousandths), c.text) << c.thousandths;
}

TEST(BoardInfoTexts, ALongBrandStringBreaksAtItsLastSpaceWithinThirtyEightCharacters) {
  const struct {
    const char* brand;
    const char* wrapped;
  } cases[] = {
      // 38 characters: the last space within them breaks, also when it is the 38th.
      {"AMD Ryzen 7 5800X 8-Core Processor X Y", "AMD Ryzen 7 5800X 8-Core Processor X\nY"},
      {"AMD Ryzen 7 5800X 8-Core Processor XY ", "AMD Ryzen 7 5800X 8-Core Processor XY\n"},
      // 37 characters stay on one line.
      {"AMD Ryzen 7 5800X 8-Core Processor XY", "AMD Ryzen 7 5800X 8-Core Processor XY"},
      {"AMD Ryzen 9 5950X 16-Core Processor Extreme", "AMD Ryzen 9 5950X 16-Core Processor\nExtreme"},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::WrapBrandString(c.brand), c.wrapped) << c.brand;
}

TEST(BoardInfoTexts, FanSpeedsAtOrBelowTheirLimitAreMarked) {
  const std::u16string warn(gui::kWarningColour);
  const struct {
    uint64_t rpm;
    uint8_t limit_byte;
    std::u16string text;
  } cases[] = {{0, 2, std::u16string(gui::kLabelColour) + u"N/A"},
               {300, 2, warn + u"300 RPM"},
               {301, 2, u"301 RPM"},
               {50, 0, u"50 RPM"},
               {600, 5, warn + u"600 RPM"}};
  for (const auto& c : cases) EXPECT_EQ(gui::FormatFanText(c.rpm, c.limit_byte), c.text) << c.rpm;
  EXPECT_EQ(gui::FormatVolts(12000, true), warn + u"12.000 V");
  EXPECT_EQ(gui::FormatVolts(-50, false), u"-0.050 V");
}

// A hand-off list in memory: the hand-off header, capsule records and the end record.
class HandOff {
 public:
  void AddCapsule(const std::vector<uint8_t>& bytes) { capsules_.push_back(bytes); }
  kova::HobList Build() {
    words_.assign(7 + 3 * capsules_.size() + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(words_.data());
    efi::HobHandoffInfoTable handoff{};
    handoff.header = {efi::hob_type::kHandoff, sizeof(handoff), 0};
    handoff.end_of_hob_list = reinterpret_cast<uintptr_t>(bytes) + 56 + 24 * capsules_.size();
    std::memcpy(bytes, &handoff, sizeof(handoff));
    for (size_t i = 0; i < capsules_.size(); ++i) {
      const efi::HobGenericHeader header{0x000B, 24, 0};
      const uint64_t record[2] = {reinterpret_cast<uintptr_t>(capsules_[i].data()), capsules_[i].size()};
      std::memcpy(bytes + 56 + 24 * i, &header, sizeof(header));
      std::memcpy(bytes + 56 + 24 * i + 8, record, sizeof(record));
    }
    const efi::HobGenericHeader end{efi::hob_type::kEndOfHobList, 8, 0};
    std::memcpy(bytes + 56 + 24 * capsules_.size(), &end, sizeof(end));
    return kova::HobList(bytes, words_.size() * 8);
  }

 private:
  std::vector<std::vector<uint8_t>> capsules_;
  std::vector<uint64_t> words_;
};

constexpr efi::Guid kOuter = {0xC0924E83, 0x4D8F, 0x50AF, {0xAA, 0xEF, 0xF7, 0x9F, 0xD4, 0xB5, 0x7F, 0x43}};
constexpr efi::Guid kInner = {0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};
constexpr efi::Guid kOther = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

std::vector<uint8_t> Capsule(const efi::Guid& guid, uint32_t header_size, uint32_t image_size, size_t length) {
  std::vector<uint8_t> bytes(length, 0xA5);
  if (length >= 28) {
    std::memcpy(bytes.data(), &guid, 16);
    std::memcpy(bytes.data() + 16, &header_size, 4);
    std::memcpy(bytes.data() + 24, &image_size, 4);
  }
  return bytes;
}

TEST(UpdateCapsule, TheFirstInnerCapsuleIsFoundInsideOrWithoutItsOuterWrapper) {
  HandOff list;
  list.AddCapsule(Capsule(kOther, 28, 64, 64));    // another update
  list.AddCapsule(Capsule(kOuter, 4, 64, 64));     // a wrapper shorter than its own header
  list.AddCapsule(Capsule(kInner, 28, 512, 100));  // shorter than its image
  auto wrapped = Capsule(kOuter, 32, 128, 32 + 128);
  const auto inner = Capsule(kInner, 28, 128, 128);
  std::copy(inner.begin(), inner.end(), wrapped.begin() + 32);
  list.AddCapsule(wrapped);
  const kova::HobList hobs = list.Build();
  const auto found = gui::FindUpdateCapsule(hobs, kOuter);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->length, 128u);
  EXPECT_EQ(std::memcmp(found->base, &kInner, 16), 0);

  HandOff bare;
  bare.AddCapsule(Capsule(kInner, 28, 200, 200));
  const auto direct = gui::FindUpdateCapsule(bare.Build(), kOuter);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->length, 200u);

  HandOff none;
  none.AddCapsule(Capsule(kOther, 28, 28, 28));
  none.AddCapsule(Capsule(kInner, 28, 0, 10));  // too short for a header
  EXPECT_FALSE(gui::FindUpdateCapsule(none.Build(), kOuter));
}

}  // namespace
}  // namespace kova::test
