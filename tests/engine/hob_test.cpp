#include "engine/support/hob.h"

#include <gtest/gtest.h>

#include <vector>

namespace kova::test {
namespace {

using namespace kova::engine;

// A HOB list of headers only, of the given types, each 8 bytes long.
std::vector<efi::HobGenericHeader> HobList(std::initializer_list<uint16_t> types) {
  std::vector<efi::HobGenericHeader> list;
  for (const uint16_t type : types) list.push_back({type, 8, 0});
  return list;
}

TEST(GetNextHobOfType, FindsTheCapsulesAfterTheGivenHob) {
  const auto list = HobList({1, 11, 4, 11, 0xFFFF});
  auto first = GetNextHobOfType(4, &list[0]);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, &list[1]) << "whatever type is asked for";
  auto second = GetNextHobOfType(4, *first);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, &list[3]);
  EXPECT_EQ(GetNextHobOfType(11, *second).status(), Status::kNotFound);
  EXPECT_EQ(GetNextHobOfType(11, nullptr).status(), Status::kInvalidParameter);
}

TEST(GetNextHobOfType, AZeroLengthRecordEndsTheList) {
  std::vector<efi::HobGenericHeader> list = {{1, 0, 0}, {11, 8, 0}, {0xFFFF, 8, 0}};
  EXPECT_EQ(GetNextHobOfType(11, &list[0]).status(), Status::kNotFound);
}

}  // namespace
}  // namespace kova::test
