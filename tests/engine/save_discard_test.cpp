#include "engine/settings/save_discard.h"

#include <gtest/gtest.h>

#include "engine/store/defaults.h"
#include "engine/store/legacy_dev_order.h"
#include "platform/efi/guids.h"
#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

Bytes U16s(std::initializer_list<uint16_t> values) {
  Bytes bytes;
  for (const uint16_t v : values) AppendBytes(bytes, v);
  return bytes;
}

BootOptionRecord Option(uint16_t number) {
  BootOptionRecord option;
  option.number = number;
  option.attributes = BootOptionRecord::kActive;
  return option;
}

class SaveDiscard : public StoreTest {
 protected:
  SaveDiscard() {
    ResetNeeded = false;
    SavedInSession = false;
    firmware_.variables().Put(u"Setup", kSetupGuid, kNvBsRt, Bytes(16, 0));
  }

  void UseBootOptions(std::initializer_list<uint16_t> order) {
    for (const uint16_t number : {1, 2, 3}) {
      BootOptions.push_back(Option(number));
      firmware_.variables().Put(u"Boot000" + std::u16string(1, static_cast<char16_t>(u'0' + number)), kNvBsRt,
                                MakeLoadOption(1, u"Disk", Bytes{0x7F, 0xFF, 4, 0}));
    }
    firmware_.variables().Put(u"BootOrder", kNvBsRt, U16s(order));
  }

  uint32_t BootAttributes(uint16_t number) {
    return LoadUnaligned<uint32_t>(Stored(u"Boot000" + std::u16string(1, static_cast<char16_t>(u'0' + number))).data());
  }
};

TEST_F(SaveDiscard, AChangeStaysInTheCacheUntilTheSave) {
  BuildCache();
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x5A}), Status::kSuccess);
  EXPECT_EQ(Stored(u"Setup", kSetupGuid)[3], 0) << "nothing reaches NVRAM before the save";

  EXPECT_TRUE(SaveAllChanges(Confirmation::kSave));
  EXPECT_EQ(Asked, Confirmation::kSave);
  EXPECT_EQ(Stored(u"Setup", kSetupGuid)[3], 0x5A);
  EXPECT_EQ(Log, (std::vector<std::string>{"before save", "hook saved", "after save"}));
}

TEST_F(SaveDiscard, DiscardRestoresTheStoredValuesAndTheLanguage) {
  BuildCache();
  ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);  // keeps the language of the start
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x5A}), Status::kSuccess);
  ASSERT_EQ(CacheSetBytes(1, 0, BytesOf(uint16_t{2})), Status::kSuccess);
  EXPECT_EQ(Stored(u"PlatformLang"), Ascii("de-DE")) << "the language is written at once";
  Log.clear();
  ResetNeeded = true;

  DiscardAllChanges(false);
  EXPECT_EQ(Cached(0)[3], 0);
  EXPECT_EQ(Stored(u"PlatformLang"), Ascii("en-US"));
  EXPECT_FALSE(ResetNeeded);
  EXPECT_EQ(Log, (std::vector<std::string>{"hook discarded", "discarded"}));
}

TEST_F(SaveDiscard, ADeclinedConfirmationOrARefusedSubmitChangesNothing) {
  BuildCache();
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x5A}), Status::kSuccess);
  Answer = false;
  EXPECT_FALSE(SaveAllChanges(Confirmation::kSaveAndExit));
  EXPECT_FALSE(DiscardAndExit());
  DiscardAllChanges(true);
  EXPECT_EQ(Cached(0)[3], 0x5A);

  Answer = true;
  StoreSeams seams = GetStoreSeams();
  seams.save_refused = [] { return true; };
  SetStoreSeams(seams);
  EXPECT_FALSE(SaveAllChanges(Confirmation::kSave));
  EXPECT_EQ(Stored(u"Setup", kSetupGuid)[3], 0);
  EXPECT_TRUE(Log.empty());
}

TEST_F(SaveDiscard, BootOrderSavesFromTheOptionTable) {
  const struct {
    std::initializer_list<uint16_t> stored;
    size_t slot;
    bool disable;
    uint16_t option;
    Bytes saved;
    uint16_t inactive;  // 0: every option stays active
  } cases[] = {
      {{3, 1, 2}, 0, true, 0, U16s({1, 2, 3}), 3},
      {{1, 2, 3}, 0, false, 3, U16s({3, 2, 1}), 0},
  };
  for (const auto& c : cases) {
    BootOptions.clear();
    UseBootOptions(c.stored);
    BuildCache();
    const uint16_t value = c.disable ? FreeOptionNumber(BootOptions) : c.option;
    ASSERT_EQ(CacheSetBytes(7, 2 * c.slot, BytesOf(value)), Status::kSuccess);
    Log.clear();
    EXPECT_TRUE(SaveAllChanges());
    EXPECT_EQ(Stored(u"BootOrder"), c.saved);
    for (const uint16_t number : {1, 2, 3}) {
      EXPECT_EQ(BootAttributes(number), number == c.inactive ? 0u : 1u) << "Boot000" << number;
    }
    EXPECT_EQ(Log[1], "boot order changed");
  }
  // Saving what is stored already announces no change of order.
  Log.clear();
  EXPECT_TRUE(SaveAllChanges());
  EXPECT_EQ(Log, (std::vector<std::string>{"before save", "hook saved", "after save"}));
}

TEST_F(SaveDiscard, AFailedWriteFinishesTheWalkButIsReported) {
  BuildCache();
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x5A}), Status::kSuccess);
  ASSERT_EQ(CacheSetBytes(2, 0, BytesOf(uint16_t{7})), Status::kSuccess);
  firmware_.variables().FailWritesOf(u"Setup");
  ResetNeeded = true;
  EXPECT_FALSE(SaveAllChanges());
  EXPECT_EQ(Stored(u"Timeout"), U16s({7})) << "the walk went on";
  EXPECT_EQ(Stored(u"ResetRequest", kEngineGuid), U16s({1}));
  EXPECT_EQ(Log.back(), "after save");

  // An unchanged variable whose store refuses writes is no failure.
  firmware_.variables().FailWritesOf(u"Setup", Status::kSuccess);
  EXPECT_TRUE(SaveAllChanges());
  firmware_.variables().FailWritesOf(u"Setup");
  EXPECT_TRUE(SaveAllChanges());
}

TEST_F(SaveDiscard, SaveAndResetAsksAndMarksTheSession) {
  BuildCache();
  EXPECT_TRUE(SaveChangesAndReset());
  EXPECT_EQ(Asked, Confirmation::kSaveAndReset);
  EXPECT_TRUE(ResetNeeded);
  EXPECT_TRUE(SavedInSession);
  DiscardAllChanges(false);
  EXPECT_TRUE(ResetNeeded) << "a save in this session still needs its reset";
  EXPECT_TRUE(DiscardAndExit());
  EXPECT_FALSE(SavedInSession);
}

BootOptionRecord LegacyOption(uint16_t number, uint32_t group_offset, std::vector<uint16_t> members) {
  BootOptionRecord option = Option(number);
  option.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  option.group_offset = group_offset;
  option.members = std::move(members);
  return option;
}

TEST_F(SaveDiscard, LegacyGroupsSaveInBootOrderWithTheirDisabledDevicesMarked) {
  constexpr uint16_t M = 0xFFFF;
  Bytes hard_disks = {2, 0, 0, 0, 8, 0};
  AppendBytes(hard_disks, ByteView(U16s({3, 4, M})));
  Bytes cd = {3, 0, 0, 0, 4, 0};
  AppendBytes(cd, ByteView(U16s({7})));
  Bytes cached = hard_disks;
  AppendBytes(cached, ByteView(cd));

  const struct {
    uint32_t cd_offset;  // where the option table says the second group lies
    Bytes written;
  } cases[] = {
      {12,
       [&] {
         Bytes out = cd;
         AppendBytes(out, ByteView(hard_disks));
         StoreUnaligned(&out[8 + 6 + 4], uint16_t{0xFF05});  // device 5 is disabled
         return out;
       }()},
      {200, Bytes{0xEE}},  // past the value: the walk stops at once and nothing is written
  };
  for (const auto& c : cases) {
    firmware_.variables().Remove(u"LegacyDevOrder", kLegacyDevOrderGuid);
    firmware_.variables().Put(u"BootOrder", kNvBsRt, U16s({2, 1}));
    BootOptions = {LegacyOption(1, 0, {3, 4, 5}), LegacyOption(2, c.cd_offset, {7})};
    BuildCache();
    (*GetVariableCache().entries)[8] = cached;
    Log.clear();
    SaveAllChanges();
    EXPECT_EQ(Stored(u"LegacyDevOrder", kLegacyDevOrderGuid), c.written);
    if (c.written.size() > 1) {
      Bytes expected_cache = cd;
      AppendBytes(expected_cache, ByteView(hard_disks));
      EXPECT_EQ(Cached(8), expected_cache) << "the cache keeps the free slots";
      EXPECT_EQ(BootOptions[1].group_offset, 0u);
      EXPECT_EQ(BootOptions[0].group_offset, 8u);
      EXPECT_NE(std::find(Log.begin(), Log.end(), "boot order changed"), Log.end());
    }
  }
}

TEST_F(SaveDiscard, WithoutACachedOrderTheOptionsStayAsTheyAre) {
  UseBootOptions({1, 2, 3});
  firmware_.variables().Remove(u"BootOrder");
  BuildCache();
  EXPECT_TRUE(SaveAllChanges());
  for (const uint16_t number : {1, 2, 3}) EXPECT_EQ(BootAttributes(number), 1u) << "Boot000" << number;
  EXPECT_EQ(Stored(u"BootOrder"), Bytes{0xEE}) << "no order is made up";
}

}  // namespace
}  // namespace kova::test
