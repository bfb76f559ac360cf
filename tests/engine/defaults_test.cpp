/*
 * Checks how default values are gathered and loaded into the variable cache. Defaults come from
 * the control records and, where present, from an image held in a firmware variable that overrides
 * them; user defaults are a separate image that the engine writes itself. Most tests store
 * variables, build the cache, gather the copies with LoadDefaultsCopies and then load one, in that
 * order. They compare the cache with the firmware store, because loading changes the cache alone.
 */
#include "engine/store/defaults.h"

#include <gtest/gtest.h>

#include "engine/expr/control_values.h"
#include "engine/expr/page_traversal.h"
#include "engine/settings/save_discard.h"
#include "engine/settings/user_defaults.h"
#include "tests/engine/store_fixture.h"
#include "tests/engine/vrec_image.h"

namespace kova::test {
namespace {

using namespace kova::engine;

// Indices into the merged variable table. The tests also use index 3, which holds the user
// defaults image.
constexpr uint32_t kSetup = 0, kTimeout = 2, kPasswords = 5;

// In the control list below, each entry gives question id, variable, offset, manufacturing default
// and standard default. The two defaults differ for the ordinary settings, so a value in the cache
// tells which set it came from.
class Defaults : public StoreTest {
 protected:
  Defaults() {
    // A global that loading defaults sets, so it has to be cleared before each test.
    ResetNeeded = false;
    firmware_.variables().Put(u"Setup", kSetupGuid, kNvBsRt, Bytes(16, 0x11));
    firmware_.variables().Put(u"Timeout", kNvBsRt, Bytes{5, 0});
    Bytes passwords(81, 0);
    passwords[0] = 'u';
    passwords[40] = 's';
    firmware_.variables().Put(u"ZELBRWSetup", kEngineGuid, kNvBsRt, passwords);
    UseControls({
        {0x10, kSetup, 2, {0x20}, {0x21}},
        {0x11, kSetup, 4, {0x30}, {0x31}},
        {0x12, kTimeout, 0, {9, 0}, {10, 0}},
        {0x13, kSetup, 6, {0x40}, {0x41}, ControlRecord::kInUse | ControlRecord::kDefaultByExpression},
        {0x14, kPasswords, 80, {1}, {1}},
    });
  }

  void PutImage(std::u16string_view name, const std::vector<VrecRecord>& records) {
    firmware_.variables().Put(name, kDefaultsImageGuid, kBsRt, BuildVrecImage(records));
  }
};

TEST_F(Defaults, ADiscardGivesWhatTheStoreLacksItsStandardDefaultsAgain) {
  // With the variable gone, the cache can only take its bytes from the standard copy.
  ASSERT_TRUE(firmware_.variables().Remove(u"Setup", kSetupGuid));
  Bytes setup(16, 0);
  setup[2] = 0x77;
  PutImage(kStandardDefaultsName, {{.name = u"Setup", .guid = kSetupGuid, .data = setup}});
  BuildCache();
  ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);
  // As setup starts on a new machine: what the store lacks comes from the standard defaults.
  ASSERT_EQ(InitVariableCache(&GetVariableCache().standard), Status::kSuccess);
  ASSERT_EQ(Cached(kSetup), setup);
  ASSERT_EQ(CacheSetBytes(kSetup, 2, Bytes{0x66}), Status::kSuccess);

  DiscardAllChanges(false);
  EXPECT_EQ(Cached(kSetup), setup) << "the values that setup started with, not zeros";
  // 0xEE is what the helper returns for a variable that the firmware does not hold.
  EXPECT_EQ(Stored(u"Setup", kSetupGuid), Bytes{0xEE}) << "a discard writes nothing";
}

TEST_F(Defaults, TheImageOverridesTheFormsDefaultsAndNeverThePasswords) {
  Bytes setup(16, 0);
  setup[2] = 0x77;
  Bytes chained = setup;
  chained[2] = 0x78;
  // The image tries to replace both passwords with 'x' and sets byte 80 to 0, where the form's
  // default is 1.
  Bytes other_passwords(81, 'x');
  other_passwords[80] = 0;
  // The first record links to the data-only record after it, so byte 2 goes from the form's 0x21
  // to 0x77 and then 0x78.
  PutImage(kStandardDefaultsName,
           {
               {.name = u"Setup", .guid = kSetupGuid, .data = setup, .link = 1},
               {.data = chained, .data_only = true},
               {.name = u"Timeout", .guid = kGlobalVariableGuid, .data = {60, 0}, .bad_checksum = true},
               {.name = u"ZELBRWSetup", .guid = kEngineGuid, .data = other_passwords},
           });
  BuildCache();
  ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);
  const CacheEntries& standard = GetVariableCache().standard;
  EXPECT_EQ(standard[kSetup][2], 0x78) << "the chain's last value wins over the form's default";
  EXPECT_EQ(standard[kTimeout], (Bytes{10, 0})) << "the record with a bad checksum is ignored";
  EXPECT_EQ(GetVariableCache().manufacturing[kSetup][4], 0x30) << "no manufacturing image: the forms' defaults";

  // Question 0x13 has 0x41 as its standard default, yet its byte must come through the load with
  // this 0x66.
  ASSERT_EQ(CacheSetBytes(kSetup, 6, Bytes{0x66}), Status::kSuccess);
  Log.clear();
  LoadDefaultValues(standard, Confirmation::kOptimizedDefaults);
  EXPECT_EQ(Cached(kSetup)[2], 0x78);
  // The image covers the whole variable, so its 0 at offset 4 replaces the form's 0x31.
  EXPECT_EQ(Cached(kSetup)[4], 0);  // the image's value
  EXPECT_EQ(Cached(kSetup)[6], 0x66) << "a default given by an expression is left alone";
  EXPECT_EQ(Cached(kTimeout), (Bytes{10, 0}));
  EXPECT_EQ(Cached(kPasswords)[0], 'u') << "passwords stay";
  EXPECT_EQ(Cached(kPasswords)[40], 's');
  EXPECT_EQ(Cached(kPasswords)[80], 0) << "the quiet-boot flag comes from the image";
  EXPECT_TRUE(ResetNeeded);
  // The order counts: the engine reports the load before the hook runs.
  EXPECT_EQ(Log, (std::vector<std::string>{"defaults loaded", "hook defaults loaded"}));
}

TEST_F(Defaults, AMalformedImageIsSetAside) {
  // An empty image, one of 7 bytes, a long run of one value, and a well-formed image that the loop
  // spoils at byte 12. Each must still end in success, with the forms' defaults in use.
  const Bytes garbage[] = {Bytes{}, Bytes(7, 0xFF), Bytes(300, 0x56), BuildVrecImage({{.name = u"Setup"}})};
  for (const Bytes& image : garbage) {
    Bytes spoiled = image;
    if (spoiled.size() > 12) spoiled[12] ^= 0xFF;
    firmware_.variables().Put(kStandardDefaultsName, kDefaultsImageGuid, kBsRt, spoiled);
    BuildCache();
    ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);
    EXPECT_EQ(GetVariableCache().standard[kSetup][2], 0x21);
    EXPECT_EQ(GetVariableCache().standard[kSetup][0], 0x11) << "the rest is the current value";
    EXPECT_EQ(GetVariableCache().standard[kTimeout], (Bytes{10, 0}));
  }
}

TEST_F(Defaults, UserDefaultsRoundTrip) {
  BuildCache();
  ASSERT_EQ(CacheSetBytes(kSetup, 3, Bytes{0x33}), Status::kSuccess);
  ASSERT_EQ(CacheSetBytes(kTimeout, 0, Bytes{42, 0}), Status::kSuccess);
  SaveUserDefaults();
  // Saving writes the image to the firmware and keeps the same bytes in the cache, which is where
  // a restore reads them.
  ASSERT_EQ(Stored(u"UserDefaults", kEngineGuid), Cached(3));

  ASSERT_EQ(CacheSetBytes(kSetup, 3, Bytes{0x44}), Status::kSuccess);
  ASSERT_EQ(CacheSetBytes(kTimeout, 0, Bytes{1, 0}), Status::kSuccess);
  RestoreUserDefaults();
  EXPECT_EQ(Cached(kSetup)[3], 0x33);
  EXPECT_EQ(Cached(kTimeout), (Bytes{42, 0}));
  EXPECT_TRUE(ResetNeeded);
  EXPECT_EQ(Log, (std::vector<std::string>{"hook user defaults"}));

  // A record whose variable changed size is applied to no variable.
  GetEngineTables()->merged_tables()->variables[kTimeout].size = 4;
  (*GetVariableCache().entries)[kTimeout] = {1, 0, 0, 0};
  // The table and the cache entry now agree on 4 bytes, but the saved record holds 2. Writing it
  // would change only part of the value, so it is skipped.
  RestoreUserDefaults();
  EXPECT_EQ(Cached(kTimeout), (Bytes{1, 0, 0, 0}));
}

TEST_F(Defaults, AMalformedUserDefaultsImageIsReadUpToItsFirstBadRecord) {
  BuildCache();
  // Timeout comes first on purpose: cutting 3 bytes off the end then damages only the Setup
  // record.
  std::vector<UserDefaultsRecord> records = {{kTimeout, kGlobalVariableGuid, u"Timeout", {42, 0}},
                                             {kSetup, kSetupGuid, u"Setup", Bytes(16, 0x55)}};
  const Bytes whole = EncodeUserDefaults(records);
  Bytes cut(whole.begin(), whole.end() - 3);
  Bytes inflated = whole;
  inflated[0] = 0xFF;  // a count far beyond the records
  for (const Bytes& image : {cut, inflated}) {
    (*GetVariableCache().entries)[kSetup] = Bytes(16, 0);
    (*GetVariableCache().entries)[kTimeout] = {5, 0};
    (*GetVariableCache().entries)[3] = image;
    RestoreUserDefaults();
    EXPECT_EQ(Cached(kTimeout), (Bytes{42, 0}));
    // The cut image leaves Setup at 0. The inflated one holds both records whole, so both apply
    // before the reader runs out of data.
    EXPECT_EQ(Cached(kSetup)[0], image == cut ? 0 : 0x55);
  }
  EXPECT_EQ(ParseUserDefaults(inflated).size(), 2u);
  // A count with no record behind it gives an empty list.
  EXPECT_TRUE(ParseUserDefaults(Bytes{1, 0}).empty());
}

TEST_F(Defaults, DriversAndTheEnginesOwnVariablesKeepTheirValues) {
  constexpr uint32_t kActions = 10;
  UseControls({
      {0x10, kSetup, 2, {0x20}, {0x21}, ControlRecord::kInUse | ControlRecord::kInteractive},
      {0x11, kSetup, 4, {0x30}, {0x31}, ControlRecord::kInUse | ControlRecord::kInteractive},
      {0x12, kActions, 0, {0x99}, {0x99}},
  });
  StoreSeams seams = GetStoreSeams();
  // The driver of question 0x10 sets its own default; the other leaves it to the engine.
  seams.control_callback = [](const ControlRecord& control, uint32_t action) {
    // This holds for the manufacturing load at the end as well: a driver asked then must also see
    // the standard action.
    EXPECT_EQ(action, kBrowserActionDefaultStandard);
    return control.question_id == 0x10 ? Status::kSuccess : Status::kUnsupported;
  };
  SetStoreSeams(seams);
  BuildCache();
  (*GetVariableCache().entries)[kActions] = {0x01};
  ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);
  LoadDefaults(DefaultsKind::kStandard);
  // The fake driver reports success without writing, so 0x11 is the stored byte, left untouched by
  // the engine in place of 0x21.
  EXPECT_EQ(Cached(kSetup)[2], 0x11) << "the driver's value";
  EXPECT_EQ(Cached(kSetup)[4], 0x31);
  EXPECT_EQ(Cached(kActions), Bytes{0x01}) << "a variable that loading defaults keeps";
  LoadDefaults(DefaultsKind::kManufacturing);
  EXPECT_EQ(Cached(kSetup)[4], 0x30);
}

TEST_F(Defaults, WithoutImagesTheControlRecordsGiveTheDefaults) {
  // "Setup" as a driver's store, read through its configuration.
  GetEngineTables()->merged_tables()->variables[kSetup].flags = 0;
  StoreSeams seams = GetStoreSeams();
  // With its flags cleared, Setup is read through this seam, so its bytes can take the controls'
  // defaults. Timeout keeps its flags and so stays at 5 despite defaults of 9 and 10.
  seams.read_through_hii = [](uint32_t, const VariableRecord&) -> Result<Bytes> { return Bytes(16, 0x11); };
  SetStoreSeams(seams);
  BuildCache();
  const struct {
    uint32_t flags;
    uint8_t setup_at_2, setup_at_4;
  } cases[] = {{0, 0x21, 0x31}, {kManufacturingBlocks, 0x20, 0x30}};
  for (const auto& c : cases) {
    const auto copy = BuildDefaultsFromControlRecords(c.flags);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ((*copy)[kSetup][2], c.setup_at_2);
    EXPECT_EQ((*copy)[kSetup][4], c.setup_at_4);
    EXPECT_EQ((*copy)[kSetup][3], 0x11) << "bytes that no control sets keep the stored value";
    EXPECT_EQ((*copy)[kTimeout], (Bytes{5, 0})) << "a variable written straight to NVRAM keeps its stored value";
  }
}

TEST_F(Defaults, ADefaultStoreIsWrittenIntoEveryQuestionOfThePage) {
  BuildCache();
  ASSERT_EQ(LoadDefaultsCopies(), Status::kSuccess);
  auto& controls = GetEngineTables()->merged_tables()->controls;
  // Store 1 is asked for below. The low byte of 0x0101 is 0x01, so 0x52 is chosen, while 0x0000
  // does not match and 0x51 is passed over.
  controls[0].defaults = {{0x0000, {0x51}}, {0x0101, {0x52}}};  // matched by the low byte of the store's id
  controls[1].defaults = {{0x0001, {0x61}}};
  const TraversalSeams saved = GetTraversalSeams();
  TraversalSeams seams = saved;
  seams.storage_of = [](const ControlRecord& control) -> std::optional<QuestionStorage> {
    return QuestionStorage{control.variable_index, StoreTest::Offsets[control.question_id], 1};
  };
  SetTraversalSeams(seams);
  // The record only tells which page is meant: question 0x11 on the same page gets its 0x61 from
  // this one call.
  EXPECT_EQ(ApplyDefaultStoreToPage(controls[0], 1), Status::kSuccess);
  EXPECT_EQ(Cached(kSetup)[2], 0x52);
  EXPECT_EQ(Cached(kSetup)[4], 0x61);
  EXPECT_EQ(Stored(u"Setup", kSetupGuid)[2], 0x11) << "the cache alone takes them";
  // Changing a copy keeps the table's record on its page.
  ControlRecord elsewhere = controls[0];
  elsewhere.page_id = 0;
  EXPECT_EQ(ApplyDefaultStoreToPage(elsewhere, 1), Status::kUnsupported) << "a page without forms";
  SetTraversalSeams(saved);
}

}  // namespace
}  // namespace kova::test
