#include "engine/settings/save_discard.h"

#include <gtest/gtest.h>

#include "engine/store/defaults.h"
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
      firmware_.variables().Put(u"Boot000" + std::u16string(1, char16_t(u'0' + number)), kNvBsRt,
                                MakeLoadOption(1, u"Disk", Bytes{0x7F, 0xFF, 4, 0}));
    }
    firmware_.variables().Put(u"BootOrder", kNvBsRt, U16s(order));
  }

  uint32_t BootAttributes(uint16_t number) {
    return LoadUnaligned<uint32_t>(Stored(u"Boot000" + std::u16string(1, char16_t(u'0' + number))).data());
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

}  // namespace
}  // namespace kova::test
