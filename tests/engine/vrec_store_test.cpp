#include "engine/store/vrec_store.h"

#include <gtest/gtest.h>

#include "tests/engine/vrec_image.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kA = {0xAAAAAAAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr efi::Guid kB = {0xBBBBBBBB, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

Bytes Found(const Bytes& image, std::u16string_view name, const efi::Guid& guid) {
  const auto data = VrecStore(image).Lookup(name, guid);
  return data ? Bytes(data->begin(), data->end()) : Bytes{0xEE};
}

TEST(VrecStore, FindsEachVariableWithItsLatestData) {
  const Bytes image = BuildVrecImage({
      {.name = u"Setup", .guid = kA, .data = {1, 1}, .link = 2},
      {.name = u"Timeout", .guid = kB, .data = {10, 0}, .ascii_name = true},
      {.data = {2, 2}, .data_only = true, .valid = false, .checksum = false, .link = 3},  // checksum not tested
      {.data = {3, 3, 3}, .data_only = true},
      {.name = u"Inline", .guid = kB, .data = {7}, .inline_guid = true},
      {.name = u"Broken", .guid = kA, .data = {9}, .bad_checksum = true},
      {.name = u"Erased", .guid = kA, .data = {9}, .valid = false},
  });
  const struct {
    std::u16string_view name;
    const efi::Guid& guid;
    Bytes data;
  } cases[] = {
      {u"Setup", kA, {3, 3, 3}},  // the last record of its chain
      {u"Timeout", kB, {10, 0}},  // an ASCII name matches the same name in UCS-2
      {u"Inline", kB, {7}},      {u"Timeout", kA, {0xEE}},
      {u"Time", kB, {0xEE}},     {u"Broken", kA, {0xEE}},  // a bad checksum
      {u"Erased", kA, {0xEE}},                             // not flagged valid
  };
  for (const auto& c : cases)
    EXPECT_EQ(Found(image, c.name, c.guid), c.data) << std::string(c.name.begin(), c.name.end());
}

TEST(VrecStore, AnswersAsGetVariableDoes) {
  const Bytes image = BuildVrecImage({{.name = u"Setup", .guid = kA, .data = {1, 2, 3}}});
  const VrecStore store(image);
  uint64_t size = 0;
  EXPECT_EQ(store.GetVariable(u"Setup", kA, nullptr, nullptr), Status::kInvalidParameter);
  EXPECT_EQ(store.GetVariable(u"Setup", kA, &size, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(size, 3u);
  uint8_t buffer[3] = {};
  size = 1;
  EXPECT_EQ(store.GetVariable(u"Setup", kA, &size, nullptr), Status::kInvalidParameter);
  EXPECT_EQ(store.GetVariable(u"Setup", kA, &size, buffer), Status::kBufferTooSmall);
  size = 3;
  EXPECT_EQ(store.GetVariable(u"Setup", kA, &size, buffer), Status::kSuccess);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(store.GetVariable(u"Other", kA, &size, buffer), Status::kNotFound);
}

TEST(VrecStore, DamagedRecordsAreSkippedAndUntrustedSizesEndTheWalk) {
  const Bytes good = BuildVrecImage({{.name = u"A", .guid = kA, .data = {1}},
                                     {.name = u"B", .guid = kA, .data = {2}},
                                     {.name = u"C", .guid = kA, .data = {3}}});
  const size_t second = 11 + 4 + 1 + 4;  // the first record's size
  const auto spoil = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes image = good;
    std::copy(bytes.begin(), bytes.end(), image.data() + second + at);
    return image;
  };
  const struct {
    const char* fault;
    Bytes image;
    Bytes b, c;
  } cases[] = {
      {"bad signature", spoil(0, {'X'}), {0xEE}, {3}},
      {"erased attributes", spoil(9, {0xFF}), {0xEE}, {3}},
      {"GUID index past the table", spoil(10, {7}), {0xEE}, {3}},
      {"name without a terminator", spoil(11, {'B', 0, 'B', 0, 1, 0x10}), {0xEE}, {3}},
      {"extended header larger than the record", spoil(18, {0x30, 0}), {0xEE}, {3}},
      {"link backwards into itself", spoil(6, {4, 0, 0}), {0xEE}, {3}},
      {"size 0xFFFF", spoil(4, {0xFF, 0xFF}), {0xEE}, {0xEE}},
      {"size past the store", spoil(4, {0xF0, 0x00}), {0xEE}, {0xEE}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Found(c.image, u"A", kA), Bytes{1}) << c.fault;
    EXPECT_EQ(Found(c.image, u"B", kA), c.b) << c.fault;
    EXPECT_EQ(Found(c.image, u"C", kA), c.c) << c.fault;
  }
  // Cut inside the second record: the GUID table is gone too, and nothing is read past the end.
  EXPECT_EQ(Found(Bytes(good.begin(), good.begin() + second + 12), u"B", kA), Bytes{0xEE});
  EXPECT_EQ(Found(Bytes{}, u"A", kA), Bytes{0xEE});
  EXPECT_EQ(Found(Bytes(40, 0xFF), u"A", kA), Bytes{0xEE});
}

}  // namespace
}  // namespace kova::test
