#include "platform/hob_list.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace kova::test {
namespace {

constexpr efi::Guid kName = {0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};

// Records are built into an 8-aligned buffer, as the firmware lays them out.
struct ListBuilder {
  alignas(8) uint8_t memory[512] = {};
  size_t used = 0;

  template <typename T>
  void Add(const T& record) {
    StoreUnaligned(memory + used, record);
    used += sizeof(T);
  }
  void AddHeader(uint16_t type, uint16_t length) {
    Add(efi::HobGenericHeader{type, length, 0});
    used += length > sizeof(efi::HobGenericHeader) ? length - sizeof(efi::HobGenericHeader) : 0;
  }
  // The hand-off header names the end record's address, which is only known once the list is built.
  void SetEnd(size_t end_offset) {
    auto handoff = LoadUnaligned<efi::HobHandoffInfoTable>(memory);
    handoff.end_of_hob_list = reinterpret_cast<uintptr_t>(memory + end_offset);
    StoreUnaligned(memory, handoff);
  }
};

efi::HobHandoffInfoTable Handoff(efi::BootMode mode) {
  efi::HobHandoffInfoTable handoff{};
  handoff.header = {efi::hob_type::kHandoff, sizeof(handoff), 0};
  handoff.boot_mode = mode;
  return handoff;
}

TEST(HobList, FindsRecordsAndTheBootMode) {
  ListBuilder list;
  list.Add(Handoff(efi::BootMode::kOnFlashUpdate));
  list.AddHeader(efi::hob_type::kUefiCapsule, 24);
  efi::HobGuidType named{{efi::hob_type::kGuidExtension, sizeof(efi::HobGuidType) + 8, 0}, kName};
  list.Add(named);
  list.used += 8;
  list.AddHeader(efi::hob_type::kUefiCapsule, 16);
  const size_t end = list.used;
  list.AddHeader(efi::hob_type::kEndOfHobList, 8);
  list.SetEnd(end);

  const HobList hobs(list.memory, sizeof(list.memory));
  EXPECT_EQ(hobs.BootMode(), efi::BootMode::kOnFlashUpdate);
  const auto* first = hobs.Next(efi::hob_type::kUefiCapsule);
  ASSERT_NE(first, nullptr);
  const auto* second = hobs.Next(efi::hob_type::kUefiCapsule, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->hob_length, 16);
  EXPECT_EQ(hobs.Next(efi::hob_type::kUefiCapsule, second), nullptr);
  ASSERT_NE(hobs.FindGuid(kName), nullptr);
  EXPECT_EQ(hobs.FindGuid(efi::kHobListGuid), nullptr);
}

TEST(HobList, BrokenListsEndTheWalk) {
  const struct {
    const char* what;
    uint16_t length;
  } cases[] = {{"zero-length record", 0}, {"record shorter than its header", 4}, {"record past the end", 400}};
  for (const auto& c : cases) {
    ListBuilder list;
    list.Add(Handoff(efi::BootMode::kFullConfiguration));
    // The broken record claims `length` bytes, yet the next record follows its header at once.
    list.Add(efi::HobGenericHeader{efi::hob_type::kResourceDescriptor, c.length, 0});
    list.AddHeader(efi::hob_type::kUefiCapsule, 8);
    list.SetEnd(list.used);
    const HobList hobs(list.memory, list.used + 8);
    EXPECT_EQ(hobs.Next(efi::hob_type::kUefiCapsule), nullptr) << c.what;
  }
  // Without a hand-off header first there is no boot mode.
  ListBuilder list;
  list.AddHeader(efi::hob_type::kUefiCapsule, 56);
  EXPECT_FALSE(HobList(list.memory, sizeof(list.memory)).BootMode());
  EXPECT_FALSE(HobList(nullptr, 100).BootMode());
}

}  // namespace
}  // namespace kova::test
