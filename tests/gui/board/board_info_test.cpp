// The board information's texts and the update capsule's lookup, apart from the board's services.
#include "gui/board/board_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/efi/hob.h"

namespace kova::test {
namespace {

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
  HobList Build() {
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
    return HobList(bytes, words_.size() * 8);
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
  const HobList hobs = list.Build();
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
