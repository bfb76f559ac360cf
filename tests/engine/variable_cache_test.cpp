#include "engine/store/variable_cache.h"

#include <gtest/gtest.h>

#include "engine/ifr/ifr_accessors.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/order_list.h"
#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr uint16_t M = 0xFFFF;  // the disabled marker when no option uses it

Bytes U16s(std::initializer_list<uint16_t> values) {
  Bytes bytes;
  for (const uint16_t v : values) AppendBytes(bytes, v);
  return bytes;
}

BootOptionRecord Option(uint16_t number, uint32_t attributes = BootOptionRecord::kActive) {
  BootOptionRecord option;
  option.number = number;
  option.attributes = attributes;
  return option;
}

TEST(OrderList, AWriteIntoASlotKeepsThePermutation) {
  const struct {
    OrderList before;
    size_t slot;
    uint16_t value;
    OrderList after;
  } cases[] = {
      {{3, 1, 2}, 0, M, {1, 2, M}},  // disabling moves the rest up
      {{1, 2, M}, 2, 3, {1, 2, 3}},  // an option not in the list takes the first free slot
      {{1, M, M}, 2, 1, {1, M, M}},  // option 1 already ends the enabled run
      {{1, 2, M}, 2, 1, {2, 1, M}},  // an enabled option becomes the last enabled entry
      {{1, 2, 3}, 0, 3, {3, 2, 1}},  // otherwise two slots swap
      {{1, 2, 3}, 1, 2, {1, 2, 3}},  // the same value changes nothing
  };
  for (const auto& c : cases) {
    OrderList order = c.before;
    EXPECT_EQ(ApplyOrderWrite(order, c.slot, c.value, M), Status::kSuccess);
    EXPECT_EQ(order, c.after) << "slot " << c.slot << " value " << c.value;
  }
  OrderList order{1, 2};
  EXPECT_EQ(ApplyOrderWrite(order, 2, 1, M), Status::kInvalidParameter);
  EXPECT_EQ(OrderFromBytes(U16s({5}), 3, M), (OrderList{5, M, M})) << "a short cached order is padded";
}

TEST_F(StoreTest, ByteAccessCreatesGrowsAndZeroFills) {
  BuildCache();
  CacheEntries& entries = *GetVariableCache().entries;
  const uint32_t empty = 27;  // "Late": nothing stored
  ASSERT_EQ(CacheAccess(CacheOp::kSet, entries, empty, 10, ByteView(U16s({0x0201}))), Status::kSuccess);
  EXPECT_EQ(entries[empty], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));

  entries[empty] = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    size_t offset;
    Bytes expected;
  } reads[] = {{6, {7, 8, 0, 0}}, {8, {0, 0, 0, 0}}, {0, {1, 2, 3, 4}}};
  for (const auto& r : reads) {
    Bytes out(4, 0xAA);
    EXPECT_EQ(CacheAccess(CacheOp::kGet, entries, empty, r.offset, MutableByteView(out)), Status::kSuccess);
    EXPECT_EQ(out, r.expected) << r.offset;
  }
  Bytes out(2);
  EXPECT_EQ(CacheAccess(CacheOp::kGet, entries, kVariableCount, 0, MutableByteView(out)), Status::kInvalidParameter);
  EXPECT_EQ(CacheAccess(CacheOp::kSet, entries, empty, 0, ByteView()), Status::kInvalidParameter);
}

TEST_F(StoreTest, TheLanguageReadsAsItsPositionAndIsWrittenAtOnce) {
  firmware_.variables().Put(u"PlatformLang", kNvBsRt, Ascii("fr-FR"));
  BuildCache();
  for (const size_t width : {1, 2, 4}) {
    Bytes out(width, 0xAA);
    ASSERT_EQ(CacheGetBytes(1, 0, out), Status::kSuccess);
    Bytes expected(width, 0);
    expected[0] = 1;
    EXPECT_EQ(out, expected) << "width " << width;
  }

  const uint16_t english = 0;
  ASSERT_EQ(CacheSetBytes(1, 0, BytesOf(english)), Status::kSuccess);
  EXPECT_EQ(Stored(u"PlatformLang"), Ascii("en-US")) << "written through, no tail of the old code";
  EXPECT_EQ(Cached(1), Ascii("en-US"));

  // A position past the table is taken as the bytes themselves (a driver storing a code relies on it).
  const uint16_t past = 3;
  ASSERT_EQ(CacheSetBytes(1, 0, BytesOf(past)), Status::kSuccess);
  EXPECT_EQ(Stored(u"PlatformLang"), (Bytes{3, 0, '-', 'U', 'S', 0}));
}

TEST_F(StoreTest, TheCacheShowsInactiveOptionsAsDisabledAndForeignBbsIndicesAsFree) {
  BootOptions = {Option(1), Option(2, 0), Option(3, BootOptionRecord::kHidden)};
  firmware_.variables().Put(u"BootOrder", kNvBsRt, U16s({1, 2, 3}));
  // Two groups, the second cut short: the walk stops at it.
  Bytes legacy = {2, 0, 0, 0, 6, 0};
  AppendBytes(legacy, ByteView(U16s({0x0003, 0xFF04})));
  AppendBytes(legacy, ByteView(Bytes{3, 0, 0, 0, 40, 0, 0x05, 0xFF}));
  firmware_.variables().Put(u"LegacyDevOrder", kLegacyDevOrderGuid, kNvBsRt, legacy);
  BuildCache();

  const uint16_t marker = FreeOptionNumber(BootOptions);
  EXPECT_EQ(Cached(7), U16s({1, marker, 3})) << "hidden inactive options keep their number";
  Bytes expected = legacy;
  StoreUnaligned(&expected[8], marker);
  EXPECT_EQ(Cached(8), expected);
}

TEST_F(StoreTest, OrderWritesKeepAPermutationAndRefuseSlotsPastTheOptions) {
  BootOptions = {Option(1), Option(2), Option(3)};
  firmware_.variables().Put(u"BootOrder", kNvBsRt, U16s({3, 1}));  // shorter than the option table
  BuildCache();
  const uint16_t marker = FreeOptionNumber(BootOptions);
  ASSERT_EQ(CacheSetBytes(7, 0, BytesOf(marker)), Status::kSuccess);
  EXPECT_EQ(Cached(7), U16s({1, marker, marker}));
  ASSERT_EQ(CacheSetBytes(7, 2, BytesOf(uint16_t{2})), Status::kSuccess);
  EXPECT_EQ(Cached(7), U16s({1, 2, marker}));
  EXPECT_EQ(CacheSetBytes(7, 6, BytesOf(uint16_t{3})), Status::kInvalidParameter);
  EXPECT_EQ(Cached(7), U16s({1, 2, marker}));
  EXPECT_EQ(Stored(u"BootOrder"), U16s({3, 1})) << "orders reach NVRAM only on save";
}

TEST_F(StoreTest, WritesReachOnlyVariablesWithAStore) {
  BuildCache();
  SettingsChanged = false;
  ASSERT_EQ(CacheSetBytes(9, 0, BytesOf(uint16_t{7})), Status::kSuccess);  // cache only, quiet
  EXPECT_FALSE(SettingsChanged);
  EXPECT_EQ(WriteListedVariable(9, Cached(9)), Status::kSuccess);
  EXPECT_EQ(WriteListedVariable(6, Bytes{1}), Status::kSuccess);
  for (const auto& write : firmware_.variables().writes()) {
    EXPECT_NE(write.name, u"FillerJ");
    EXPECT_NE(write.name, u"IDESecDev");
  }
  EXPECT_EQ(Cached(9), U16s({7})) << "a cache-only value survives its reload";

  ASSERT_EQ(CacheSetBytes(0, 2, Bytes{0x42}), Status::kSuccess);
  EXPECT_TRUE(SettingsChanged);
  firmware_.variables().FailNextWrites(1);
  EXPECT_EQ(WriteListedVariable(0, Cached(0)), Status::kDeviceError);
  EXPECT_EQ(Cached(0)[2], 0x42) << "a failed write leaves the cache";
  EXPECT_EQ(WriteListedVariable(0, Cached(0)), Status::kSuccess);
  EXPECT_EQ(Stored(u"Setup", kSetupGuid)[2], 0x42);
}

TEST_F(StoreTest, ALateDriversStoredValuesSurviveItsDefaults) {
  // The cache is built before the driver's forms arrive; its variable is then found with a value, and a second one
  // with none.
  BuildCache();
  UseControls({{0x10, 27, 0, {9, 9}, {5, 5}}, {0x11, 28, 1, {8}, {6}}});
  auto* merged = GetEngineTables()->merged_tables();
  merged->variables.push_back(merged->variables[27]);
  merged->variables.back().name = u"Later";
  firmware_.variables().Put(u"Late", kSetupGuid, kNvBsRt, Bytes{1, 2, 3, 4});
  const uint32_t old_count = 27;
  GetVariableCache().entries->resize(old_count);

  ASSERT_EQ(GrowVariableCache(1, old_count), Status::kSuccess);
  EXPECT_EQ(Cached(27), (Bytes{1, 2, 3, 4})) << "the store's value is kept";
  EXPECT_EQ(Cached(28), (Bytes{0, 6})) << "an empty store is seeded with the standard default";
  EXPECT_EQ(GetVariableCache().standard[27], (Bytes{5, 5, 3, 4}));
  EXPECT_EQ(GetVariableCache().manufacturing[27], (Bytes{9, 9, 3, 4}));
}

TEST_F(StoreTest, EveryLateDriverOfOneReparseSeedsItsEmptyStores) {
  // Two drivers' forms arrive in one re-parse; the cache then grows once and each driver's pages follow.
  BuildCache();
  UseControls({{0x10, 28, 0, {9}, {5}}});
  auto* merged = GetEngineTables()->merged_tables();
  for (const char16_t* name : {u"LateA", u"LateB"}) {
    merged->variables.push_back(merged->variables[27]);
    merged->variables.back().name = name;
  }
  PageRecord second = merged->pages[1];
  second.hii_handle = 2;
  second.page_id = 2;
  ControlRecord control = merged->controls[0];
  control.hii_handle = 2;
  control.variable_index = 29;
  control.question_id = 0x11;
  control.question_offset = 0x111;
  control.standard_default = {6};
  control.manufacturing_default = {8};
  Offsets[0x11] = 1;
  second.controls = {static_cast<uint32_t>(merged->controls.size())};
  merged->controls.push_back(control);
  merged->pages.push_back(second);
  const uint32_t old_count = 28;
  GetVariableCache().entries->resize(old_count);

  ASSERT_EQ(GrowVariableCache(1, old_count), Status::kSuccess);
  ASSERT_EQ(GrowVariableCache(2, old_count), Status::kSuccess);
  EXPECT_EQ(Cached(28), (Bytes{5}));
  EXPECT_EQ(Cached(29), (Bytes{0, 6})) << "the second driver's empty store is seeded too";
  EXPECT_EQ(GetVariableCache().manufacturing[29], (Bytes{0, 8}));
}

TEST_F(StoreTest, ANameValueQuestionNamesItsValueByItsOwnVariable) {
  UseControls({});
  auto* merged = GetEngineTables()->merged_tables();
  merged->variables[27].flags |= VariableRecord::kNameValueVarStore;
  // ONE_OF whose VarStoreInfo is 0x0034: an offset in a buffer store, a name's string id in a name/value store.
  const Bytes one_of = {0x05, 0x0E, 1, 0, 2, 0, 3, 0, 4, 0, 0x34, 0, 0, 0};
  ControlRecord control;
  control.question = one_of.data();
  control.variable_index = 26;
  EXPECT_EQ(IfrVarOffset(control), 0x34);
  control.variable_index = 27;
  EXPECT_EQ(IfrVarOffset(control), 0);
}

}  // namespace
}  // namespace kova::test
