#include "engine/tables/engine_tables.h"

#include <gtest/gtest.h>

#include "tests/engine/setup_blob.h"

namespace kova::test {
namespace {

using namespace kova::engine;

SetupBlob TwoPages() {
  SetupBlob blob;
  blob.controls = {
      {.question_id = 0x10,
       .control_type = control_type::kCheckbox,
       .width = 1,
       .ordinal = 1,
       .manufacturing = {1},
       .standard = {0},
       .defaults = {{0, {0}}, {1, {1}}}},
      {.question_id = 0x11,
       .control_type = control_type::kNumeric,
       .flags = 0x09,
       .width = 2,
       .ordinal = 2,
       .manufacturing = {0x34, 0x12},
       .standard = {0x78, 0x56}},
  };
  blob.pages = {{.form_id = 1, .controls = {0, 1}}, {.form_id = 2, .flags = PageRecord::kModal, .controls = {1}}};
  blob.variables = {{u"Setup", 459, VariableRecord::kEfiVarStore, 1}, {u"Lang", 1, VariableRecord::kCacheOnly}};
  blob.package_sizes = {0x1234, 0x40};
  blob.condition_guids = {{0xAAAAAAAA, 1, 2, {3}}};
  blob.form_sets = {{0xF0, 0, 0, {}}, {0xF1, 0, 0, {}}};
  return blob;
}

TEST(EngineTables, ReadsEveryTableOfTheBlob) {
  const Bytes bytes = TwoPages().Build();
  auto parsed = EngineTables::Parse(bytes);
  ASSERT_TRUE(parsed.ok()) << std::hex << ToRaw(parsed.status());
  const EngineTables& tables = **parsed;

  EXPECT_EQ(tables.own_form_set_guid().data1, 0x11111111u);
  EXPECT_EQ(tables.screen_text_ids().title_bar, 0x55);
  EXPECT_EQ(tables.screen_text_ids().menu_bar, 0x66);

  ASSERT_EQ(tables.pages().size(), 2u);
  EXPECT_EQ(tables.pages()[1].form_id, 2);
  EXPECT_EQ(tables.pages()[1].page_id, 1);
  EXPECT_TRUE(tables.pages()[1].is_modal());
  // A control listed by two pages is read once.
  const auto& controls = tables.static_tables().controls;
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(tables.pages()[0].controls, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(tables.pages()[1].controls, (std::vector<uint32_t>{1}));
  EXPECT_EQ(controls[1].question_id, 0x11);
  EXPECT_EQ(controls[1].flags & ControlRecord::kResetRequired, ControlRecord::kResetRequired);
  EXPECT_EQ(controls[1].standard_default, (Bytes{0x78, 0x56}));
  EXPECT_EQ(controls[1].ordinal, 2);
  ASSERT_EQ(controls[0].defaults.size(), 2u);
  EXPECT_EQ(controls[0].defaults[1].default_id, 1);
  EXPECT_EQ(controls[0].defaults[1].value, Bytes{1});
  EXPECT_EQ(tables.controls(), nullptr) << "no current controls before the parser runs";

  ASSERT_EQ(tables.variables().size(), 2u);
  EXPECT_EQ(tables.variables()[0].name, u"Setup");
  EXPECT_EQ(tables.variables()[0].size, 459);
  EXPECT_EQ(tables.variables()[1].flags, VariableRecord::kCacheOnly);
  EXPECT_EQ(tables.static_package_sizes().size(), 2u);
  EXPECT_EQ(tables.static_package_sizes()[0], 0x1234u);
  ASSERT_EQ(tables.condition_guids().size(), 1u);
  EXPECT_EQ(tables.condition_guids()[0].variable_guid.data1, 0xAAAAAAAAu);
  ASSERT_EQ(tables.form_sets().size(), 2u);
  EXPECT_EQ(tables.form_sets()[1].guid.data1, 0xF1u);
  EXPECT_EQ(tables.form_sets()[1].class_id, 2);
}

TEST(EngineTables, AMalformedBlobIsRefused) {
  const Bytes good = TwoPages().Build();
  const auto patched = [&](size_t at, uint32_t value) {
    Bytes bytes = good;
    StoreUnaligned(bytes.data() + at, value);
    return bytes;
  };
  const uint32_t page_list = LoadUnaligned<uint32_t>(good.data() + kBlobPageListField);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"too short for the header", Bytes(good.begin(), good.begin() + 60)},
      {"a table outside the blob", patched(kBlobPageListField, 0x7FFFFFFF)},
      {"a count beyond the list", patched(page_list, 0x40000000)},
      {"controls outside the blob", patched(kBlobControlBlobField, static_cast<uint32_t>(good.size()) - 8)},
      {"cut in the middle of the last table", Bytes(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    const auto parsed = EngineTables::Parse(c.bytes);
    EXPECT_EQ(parsed.status(), Status::kVolumeCorrupted) << c.what;
  }
}

TEST(EngineTables, PageLookupsReportMissingTablesAndBadIds) {
  EXPECT_EQ(PageRecordAt(0).status(), Status::kNotReady);
  EXPECT_FALSE(IsModalPage(1)) << "before the blob is loaded";

  const Bytes bytes = TwoPages().Build();
  SetEngineTables(EngineTables::Parse(bytes).value());
  EXPECT_TRUE(PageRecordAt(1).ok());
  EXPECT_EQ(PageRecordAt(2).status(), Status::kInvalidParameter) << "an id equal to the count";
  EXPECT_TRUE(IsModalPage(1));
  EXPECT_FALSE(IsModalPage(0));
  EXPECT_FALSE(IsModalPage(2));
  SetEngineTables(nullptr);
}

TEST(EngineTables, ReleasingMergedTablesBringsBackTheStaticOnes) {
  const Bytes bytes = TwoPages().Build();
  auto tables = EngineTables::Parse(bytes).value();
  auto merged = std::make_unique<TableSet>();
  merged->pages.resize(5);
  tables->InstallMergedTables(std::move(merged));
  EXPECT_EQ(tables->pages().size(), 5u);
  EXPECT_NE(tables->controls(), nullptr);
  tables->ReleaseMergedTables();
  EXPECT_EQ(tables->pages().size(), 2u);
  EXPECT_EQ(tables->controls(), nullptr);
}

}  // namespace
}  // namespace kova::test
