#include "engine/forms/form_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/browser/main_loop_work.h"
#include "engine/expr/control_callbacks.h"
#include "engine/hii/hii_protocols.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/startup/boot_screen.h"
#include "fixtures/engine/parser_forms.h"
#include "platform/firmware.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using Kind = PendingFormUpdate::Kind;

constexpr efi::Guid kListGuid = {0x0F0F0F0F, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr uint16_t kDriverPageParent = 0;

ByteView View(const uint8_t* data, uint32_t size) { return {data, size}; }

void EFIAPI IgnoreSignal(efi::Event, void*) {}

class FormParserTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBlob(View(parser_forms::kBoardBlob, parser_forms::kBoardBlobSize)); }
  void TearDown() override {
    ReleaseFormParser();
    SetEngineTables(nullptr);
  }

  void UseBlob(ByteView bytes) {
    auto tables = EngineTables::Parse(bytes);
    ASSERT_TRUE(tables.ok());
    SetEngineTables(std::move(*tables));
  }

  static Bytes ListOf(ByteView forms, uint32_t seed = 0) {
    efi::Guid guid = kListGuid;
    guid.data1 += seed;
    return MakePackageList(guid, {Bytes(forms.begin(), forms.end()), MakeStringPackage("en-US", {u"Drv", u"Title"})});
  }

  efi::HiiHandle Register(ByteView forms) {
    const Bytes list = ListOf(forms, next_++);
    efi::HiiHandle handle = nullptr;
    EXPECT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                             &handle),
              Status::kSuccess);
    return handle;
  }

  FormParser& Parse() {
    FormParser& parser = EnsureFormParser();
    EXPECT_EQ(parser.InitDynamicParsing(), Status::kSuccess);
    return parser;
  }

  static std::vector<uint16_t> PagesOf(efi::HiiHandle handle) {
    std::vector<uint16_t> ids;
    const auto pages = GetEngineTables()->pages();
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].hii_handle == reinterpret_cast<HiiHandleValue>(handle)) ids.push_back(static_cast<uint16_t>(i));
    return ids;
  }

  static const ControlRecord& Control(uint32_t index) { return (*GetEngineTables()->controls())[index]; }

  TestFirmware firmware_;
  uint32_t next_ = 0;
};

TEST_F(FormParserTest, DriverFormsGiveTheRecordsThatTheBuildToolFinds) {
  const efi::HiiHandle handle = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  auto built = EngineTables::Parse(View(parser_forms::kDriverBlob, parser_forms::kDriverBlobSize));
  ASSERT_TRUE(built.ok());
  const auto& expected_pages = (*built)->static_tables().pages;
  const auto parsed = PagesOf(handle);
  ASSERT_EQ(parsed.size(), expected_pages.size() - 1);
  const auto package = parser.PackageOf(reinterpret_cast<HiiHandleValue>(handle));
  ASSERT_NE(package, nullptr);
  const int page_shift = parsed.front() - 1;
  for (size_t p = 0; p < parsed.size(); ++p) {
    const PageRecord& page = GetEngineTables()->pages()[parsed[p]];
    const PageRecord& want = expected_pages[p + 1];
    EXPECT_EQ(page.form_id, want.form_id);
    ASSERT_EQ(page.controls.size(), want.controls.size()) << "form " << want.form_id;
    for (size_t c = 0; c < page.controls.size(); ++c) {
      const ControlRecord& got = Control(page.controls[c]);
      const ControlRecord& exp = (*built)->static_tables().controls[want.controls[c]];
      SCOPED_TRACE(testing::Message() << "form " << want.form_id << " control " << c);
      EXPECT_EQ(got.control_type, exp.control_type);
      EXPECT_EQ(got.question_id, exp.question_id);
      EXPECT_EQ(got.ordinal, exp.ordinal);
      EXPECT_EQ(got.flags, exp.flags);
      EXPECT_EQ(got.width, exp.width);
      EXPECT_EQ(got.prompt_string_id, exp.prompt_string_id);
      EXPECT_EQ(got.help_string_id, exp.help_string_id);
      EXPECT_EQ(got.standard_default, exp.standard_default);
      EXPECT_EQ(got.manufacturing_default, exp.manufacturing_default);
      EXPECT_EQ(got.defaults.size(), exp.defaults.size());
      if (exp.destination_page_id != ControlRecord::kNoDestination) {
        EXPECT_EQ(got.destination_page_id, exp.destination_page_id + page_shift);
      }
      EXPECT_EQ(got.question ? got.question - package->data() : 0, static_cast<ptrdiff_t>(exp.question_offset));
      EXPECT_EQ(got.question_offset, exp.question_offset) << "the offsets mean what the setup data's mean";
      EXPECT_EQ(got.condition_offset, exp.condition_offset);
      const uint64_t condition = exp.condition_offset ? exp.condition_offset + exp.question_offset : 0;
      EXPECT_EQ(got.condition ? got.condition - package->data() : 0, static_cast<ptrdiff_t>(condition));
    }
  }
  const ControlRecord& first = Control(GetEngineTables()->pages()[parsed[0]].controls[1]);
  const auto bytes = parser.OpcodeBytesOf(first);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->data(), package->data()) << "the evaluator finds the record's package";
  EXPECT_EQ(parser.dynamic_page_count(), 1u);
  const auto count = ReadVariableAs<uint64_t>(FormParser::kDynamicPageCountName, FormParser::kDynamicPageCountGuid);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 1u);
}

TEST_F(FormParserTest, StatementsTakeConditionsLocksChecksAndRefreshValues) {
  const efi::HiiHandle handle = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  Parse();
  const auto pages = PagesOf(handle);
  ASSERT_EQ(pages.size(), 2u);
  const PageRecord& main = GetEngineTables()->pages()[pages[0]];
  const PageRecord& sub = GetEngineTables()->pages()[pages[1]];
  EXPECT_EQ(main.flags & (PageRecord::kNotATab | PageRecord::kDriverPage),
            PageRecord::kNotATab | PageRecord::kDriverPage);
  EXPECT_EQ(main.parent_page_id, kDriverPageParent);
  EXPECT_EQ(sub.parent_page_id, pages[0]) << "the form that refers to it is its parent";

  std::vector<const ControlRecord*> c;
  for (const uint32_t index : main.controls) c.push_back(&Control(index));
  // subtitle, checkbox, numeric, one-of, string, 2 x (inconsistent, no-submit), ref, locked, numeric, action
  ASSERT_EQ(c.size(), 13u);
  ASSERT_NE(c[1]->condition, nullptr);
  EXPECT_EQ(c[1]->condition[0], ifr::kSuppressIf);
  EXPECT_EQ(c[2]->condition, c[1]->condition);
  EXPECT_EQ(c[3]->condition, c[1]->condition);
  EXPECT_EQ(c[4]->condition, nullptr) << "the question after the END has none";
  EXPECT_EQ((c[2]->flags & ControlRecord::kRefreshMask) >> 8, 50u) << "five times the interval";
  EXPECT_EQ(c[2]->standard_default, (Bytes{42, 0}));
  EXPECT_EQ(c[2]->manufacturing_default, (Bytes{7, 0}));
  EXPECT_EQ(c[3]->standard_default, (Bytes{1}));
  const struct {
    size_t at;
    uint16_t type;
  } checks[] = {{5, 9}, {6, 22}, {7, 9}, {8, 22}};
  for (const auto& check : checks) {
    EXPECT_EQ(c[check.at]->control_type, check.type);
    EXPECT_EQ(c[check.at]->question_id, 13) << "a check carries its question's id";
    EXPECT_EQ(c[check.at]->question, nullptr);
  }
  EXPECT_EQ(c[9]->destination_page_id, pages[1]);
  EXPECT_EQ(c[4]->flags & ControlRecord::kReadOnly, 0u);
  EXPECT_NE(c[11]->flags & ControlRecord::kReadOnly, 0u) << "after the form's LOCKED";
  EXPECT_EQ(
      c[11]->flags & (ControlRecord::kInteractive | ControlRecord::kResetRequired | ControlRecord::kHasRefreshGroup),
      ControlRecord::kInteractive | ControlRecord::kResetRequired | ControlRecord::kHasRefreshGroup);
  const auto& variables = GetEngineTables()->variables();
  EXPECT_NE(variables[c[12]->variable_index].flags & VariableRecord::kCacheOnly, 0u)
      << "a question without a store gets a cache-only record";
  EXPECT_EQ(IfrVarOffset(*c[2]), 2);
  EXPECT_EQ(variables[c[2]->variable_index].name, u"DrvConfig");
  const ControlRecord& date = Control(sub.controls[0]);
  EXPECT_EQ((date.flags & ControlRecord::kRefreshMask) >> 8, 5u) << "a clock date refreshes";
  const ControlRecord& computed = Control(sub.controls[2]);
  EXPECT_NE(computed.flags & ControlRecord::kDefaultByExpression, 0u) << "2 + 3 is no constant default";
  EXPECT_EQ(computed.standard_default, (Bytes{0}));
}

TEST_F(FormParserTest, TheSetupDataServesTheBoardFormsWhileTheirLengthMatches) {
  const struct {
    const uint8_t* forms;
    uint32_t size;
    size_t controls;
    uint64_t parsed_lists;
  } cases[] = {
      {parser_forms::kBoardForms, parser_forms::kBoardFormsSize, 2, 0},
      {parser_forms::kBoardFormsChanged, parser_forms::kBoardFormsChangedSize, 3, 1},
  };
  for (const auto& c : cases) {
    const efi::HiiHandle handle = Register(View(c.forms, c.size));
    FormParser& parser = Parse();
    const auto pages = PagesOf(handle);
    ASSERT_EQ(pages.size(), 1u) << "the outdated page of the setup data is dropped";
    const PageRecord& page = GetEngineTables()->pages()[pages[0]];
    EXPECT_EQ(page.form_id, 0x2713);
    ASSERT_EQ(page.controls.size(), c.controls);
    const ControlRecord& first = Control(page.controls[0]);
    ASSERT_NE(first.question, nullptr) << "the setup data's offset points into the registered package";
    EXPECT_EQ(first.question[0], ifr::kCheckbox);
    EXPECT_EQ(first.page_id, pages[0]);
    EXPECT_EQ(parser.dynamic_page_count(), c.parsed_lists);
    bool promoted = false;
    for (const uint32_t index : GetEngineTables()->pages()[0].controls)
      promoted |= index != 0 && Control(index).destination_page_id == pages[0];
    EXPECT_TRUE(promoted) << "the root page lists the form";
    ReleaseFormParser();
    ASSERT_EQ(firmware_.hii().RemovePackageList(handle), Status::kSuccess);
  }
}

// Form sets that the setup data knows in an older version are read where their pages stood: the root page lists
// them among the board's promoted forms in the order of the setup data's pages, and every entry leads into its own
// form set, also when the forms read before it left more pages than the setup data had.
TEST_F(FormParserTest, OutdatedFormSetsKeepTheirPlaceOnTheRootPage) {
  UseBlob(View(parser_forms::kMixedBlob, parser_forms::kMixedBlobSize));
  const efi::HiiHandle spread = Register(View(parser_forms::kSpreadForms, parser_forms::kSpreadFormsSize));
  const efi::HiiHandle grown = Register(View(parser_forms::kGrownForms, parser_forms::kGrownFormsSize));
  const efi::HiiHandle board = Register(View(parser_forms::kPromotedForms, parser_forms::kPromotedFormsSize));
  const efi::HiiHandle last = Register(View(parser_forms::kLastForms, parser_forms::kLastFormsSize));
  FormParser& parser = Parse();
  EXPECT_EQ(parser.dynamic_page_count(), 3u);
  ASSERT_EQ(PagesOf(spread).size(), 3u);
  const auto pages = GetEngineTables()->pages();
  std::vector<efi::HiiHandle> listed;
  for (const uint32_t index : pages[0].controls) {
    if (index == 0) continue;
    const ControlRecord& entry = Control(index);
    SCOPED_TRACE(listed.size());
    ASSERT_LT(entry.destination_page_id, pages.size());
    EXPECT_EQ(pages[entry.destination_page_id].hii_handle, entry.hii_handle) << "the entry leads into its form set";
    listed.push_back(reinterpret_cast<efi::HiiHandle>(entry.hii_handle));
  }
  // The setup data's own entries for its six top-level pages, then those that the parse and the promotion add.
  const std::vector<efi::HiiHandle> order = {spread, grown, board, board, board, last};
  std::vector<efi::HiiHandle> expected = order;
  expected.insert(expected.end(), order.begin(), order.end());
  EXPECT_EQ(listed, expected);
}

// A check box with the switch GUID in its scope is a switch, whether its form is read from the package or taken
// from the setup data; another GUID leaves it a check box.
TEST_F(FormParserTest, ACheckBoxWithTheSwitchGuidIsASwitchOnEitherPath) {
  UseBlob(View(parser_forms::kMixedBlob, parser_forms::kMixedBlobSize));
  const efi::HiiHandle spread = Register(View(parser_forms::kSpreadForms, parser_forms::kSpreadFormsSize));
  const efi::HiiHandle board = Register(View(parser_forms::kPromotedForms, parser_forms::kPromotedFormsSize));
  Parse();
  const struct {
    efi::HiiHandle handle;
    uint16_t form_id;
  } cases[] = {{spread, 0x301}, {board, 0x2713}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form_id);
    const PageRecord* page = nullptr;
    for (const uint16_t id : PagesOf(c.handle))
      if (GetEngineTables()->pages()[id].form_id == c.form_id) page = &GetEngineTables()->pages()[id];
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->controls.size(), 2u);
    EXPECT_EQ(Control(page->controls[0]).control_type, 31);
    EXPECT_EQ(Control(page->controls[1]).control_type, 10);
  }
}

TEST_F(FormParserTest, AMalformedPackageIsSetAsideAndTheOthersAreParsed) {
  const efi::HiiHandle broken = Register(View(parser_forms::kBrokenForms, parser_forms::kBrokenFormsSize));
  const efi::HiiHandle driver = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  EXPECT_TRUE(PagesOf(broken).empty());
  EXPECT_EQ(PagesOf(driver).size(), 2u);
  EXPECT_EQ(parser.rows().size(), 2u) << "the driver's list and the root item";
  // The class and subclass of a parsed list are its row's; a list set aside has none.
  uint16_t class_id = 0, subclass = 0;
  const auto row = std::find_if(parser.rows().begin(), parser.rows().end(), [&](const PackageListItem& r) {
    return r.handle == reinterpret_cast<HiiHandleValue>(driver) && r.package;
  });
  ASSERT_NE(row, parser.rows().end());
  EXPECT_EQ(GetPackageListClass(driver, &class_id, &subclass), Status::kSuccess);
  EXPECT_EQ(std::pair(class_id, subclass), std::pair(row->class_id, row->subclass));
  EXPECT_EQ(GetPackageListClass(broken, &class_id, &subclass), Status::kInvalidParameter);
}

TEST_F(FormParserTest, ReferencesFindTheirTargetsOrLeadBackToTheirPage) {
  const efi::HiiHandle driver = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  const efi::HiiHandle referring = Register(View(parser_forms::kRefForms, parser_forms::kRefFormsSize));
  Parse();
  const auto target = PagesOf(driver).at(1);
  const uint16_t page = PagesOf(referring).at(0);
  const auto& controls = GetEngineTables()->pages()[page].controls;
  ASSERT_EQ(controls.size(), 3u);
  const ControlRecord& ref3 = Control(controls[0]);
  EXPECT_EQ(ref3.destination_page_id, target);
  EXPECT_EQ(ref3.reference_question_id, 17);
  EXPECT_EQ(GetEngineTables()->pages()[target].parent_page_id, page) << "a REF3 makes its page the target's parent";
  const ControlRecord& by_value = Control(controls[1]);
  EXPECT_EQ(by_value.destination_page_id, page) << "an unknown form set leads back to the referring page";
  EXPECT_EQ(by_value.reference_question_id, by_value.prompt_string_id);
  const ControlRecord& on_device = Control(controls[2]);
  EXPECT_EQ(on_device.destination_page_id, page) << "a device that no list has is not replaced by another's forms";
  EXPECT_EQ(on_device.reference_question_id, on_device.prompt_string_id);
}

TEST(FormPackage, CopyRefusesWhatWouldBeReadPastItsBounds) {
  const auto package = [](Bytes body) {
    Bytes out(4);
    const uint32_t length = static_cast<uint32_t>(body.size() + 4);
    StoreUnaligned(out.data(), efi::HiiPackageHeader::Make(length, efi::hii_package::kForms));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  const struct {
    const char* what;
    Bytes bytes;
    bool good;
  } cases[] = {
      {"an empty scope", package({0x01, 0x86, 1, 0, 2, 0, 0x29, 0x02}), true},
      {"a zero length", package({0x01, 0x00, 1, 0}), false},
      {"past the end", package({0x01, 0x46, 1, 0}), false},
      {"no END", package({0x01, 0x86, 1, 0, 2, 0}), false},
      {"an END too many", package({0x29, 0x02}), false},
      {"a short NUMERIC", package({0x07, 0x0E, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 2}), false},
      {"a short REF", package({0x0F, 0x0C, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}), false},
      {"a list count past its opcode", package({0x14, 0x08, 1, 0, 9, 0, 1, 0}), false},
      {"another package type", Bytes{6, 0, 0, 4, 0x29, 0x02}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FormPackage::Copy(c.bytes) != nullptr, c.good) << c.what;
}

TEST_F(FormParserTest, ADriverThatReplacesItsFormsKeepsItsPageIds) {
  Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  const efi::HiiHandle handle = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  const auto before = PagesOf(handle);
  ASSERT_EQ(before.size(), 2u);
  const size_t root_entries = GetEngineTables()->pages()[0].controls.size();
  // Every record that does not belong to the replaced list keeps its place and contents.
  std::vector<std::pair<uint32_t, ControlRecord>> kept;
  for (const auto& page : GetEngineTables()->pages()) {
    if (page.hii_handle == reinterpret_cast<HiiHandleValue>(handle)) continue;
    for (const uint32_t c : page.controls)
      if (c != 0 && Control(c).hii_handle != reinterpret_cast<HiiHandleValue>(handle)) kept.emplace_back(c, Control(c));
  }
  ASSERT_FALSE(kept.empty());

  const Bytes update = ListOf(View(parser_forms::kDriverFormsV2, parser_forms::kDriverFormsV2Size), 40);
  ASSERT_EQ(
      firmware_.hii().UpdatePackageList(handle, reinterpret_cast<const efi::HiiPackageListHeader*>(update.data())),
      Status::kSuccess);
  EXPECT_TRUE(parser.forms_changed());
  parser.DrainPendingFormUpdates();

  EXPECT_EQ(PagesOf(handle), before);
  for (const auto& page : GetEngineTables()->pages()) EXPECT_NE(page.hii_handle, kRemovedPageHandle);
  for (size_t i = 0; i < kept.size(); ++i) {
    const ControlRecord& now = Control(kept[i].first);
    EXPECT_TRUE(now.control_type == kept[i].second.control_type && now.question == kept[i].second.question &&
                now.page_id == kept[i].second.page_id)
        << "record " << kept[i].first << " of a list that stayed was taken over";
  }
  EXPECT_EQ(GetEngineTables()->pages()[0].controls.size(), root_entries) << "the root lists the driver once";
  EXPECT_EQ(parser.dynamic_page_count(), 2u);
  const PageRecord& main = GetEngineTables()->pages()[before[0]];
  EXPECT_EQ(Control(main.controls[9]).destination_page_id, before[1]);
  const ByteView now = parser.PackageOf(reinterpret_cast<HiiHandleValue>(handle))->bytes();
  EXPECT_EQ(Bytes(now.begin(), now.end()),
            Bytes(parser_forms::kDriverFormsV2, parser_forms::kDriverFormsV2 + parser_forms::kDriverFormsV2Size));
}

// A reference that is resolved while a list is being replaced finds the list's new form, never the removed one.
TEST_F(FormParserTest, ARemovedListsPagesAreNoTargets) {
  constexpr efi::Guid kDriverFormSet = {0x5C0E6A7B, 0x1D2E, 0x4F30, {0x8A, 0x41, 0x52, 0x63, 0x74, 0x85, 0x96, 0x07}};
  const efi::HiiHandle handle = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  const auto before = PagesOf(handle);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(parser.FindPageByFormSetAndFormId(kDriverFormSet, 0x101), before[1]);

  const auto value = reinterpret_cast<HiiHandleValue>(handle);
  ASSERT_EQ(parser.RemoveDynamicPackageList(value), Status::kSuccess);
  EXPECT_EQ(parser.FindPageByFormSetAndFormId(kDriverFormSet, 0x101), std::nullopt);
  const auto package = FindFormSetInPackageList(handle);
  ASSERT_NE(package, nullptr);
  ASSERT_EQ(parser.AddDynamicPackageList(value, package), Status::kSuccess);
  const auto after = PagesOf(handle);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(parser.FindPageByFormSetAndFormId(kDriverFormSet, 0x101), after[1]);
}

TEST_F(FormParserTest, QueuedNoticesLeaveEachListInItsLastState) {
  const efi::HiiHandle known = Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  const HiiHandleValue k = reinterpret_cast<HiiHandleValue>(known);
  const HiiHandleValue unknown = 0x1234;
  const auto forms = FormPackage::Copy(View(parser_forms::kDriverFormsV2, parser_forms::kDriverFormsV2Size));
  const struct {
    const char* what;
    HiiHandleValue handle;
    std::vector<Kind> notices;
    std::vector<Kind> plan;
  } cases[] = {
      {"new then remove of an unknown list", unknown, {Kind::kNew, Kind::kRemove}, {}},
      {"remove then new of an unknown list", unknown, {Kind::kRemove, Kind::kNew}, {Kind::kNew}},
      {"new then remove of a known list", k, {Kind::kNew, Kind::kRemove}, {Kind::kRemove}},
      {"remove then new of a known list", k, {Kind::kRemove, Kind::kNew}, {Kind::kRemove, Kind::kAdd}},
      {"new, remove and add of a known list", k, {Kind::kNew, Kind::kRemove, Kind::kAdd}, {Kind::kRemove, Kind::kAdd}},
      {"remove and add of a known list", k, {Kind::kRemove, Kind::kAdd}, {Kind::kRemove, Kind::kAdd}},
  };
  for (const auto& c : cases) {
    for (const Kind kind : c.notices)
      ASSERT_EQ(parser.QueueFormUpdate({c.handle, kind, kind == Kind::kRemove ? nullptr : forms}), Status::kSuccess);
    parser.CoalescePendingFormUpdates();
    std::vector<Kind> plan;
    for (const auto& update : parser.pending_updates()) {
      plan.push_back(update.kind);
      EXPECT_EQ(update.handle, c.handle) << c.what;
      if (update.kind != Kind::kRemove) {
        EXPECT_EQ(update.package, forms) << c.what << ": the last forms";
      }
    }
    EXPECT_EQ(plan, c.plan) << c.what;
    parser.DiscardPendingFormUpdates();
  }
}

TEST_F(FormParserTest, DiscardedNoticesLeaveNoFormChangeBehind) {
  // What SendForm drops when its session ends must not make a text page rebuild itself later.
  Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  FormParser& parser = Parse();
  const auto forms = FormPackage::Copy(View(parser_forms::kDriverFormsV2, parser_forms::kDriverFormsV2Size));
  ASSERT_EQ(parser.QueueFormUpdate({0x1234, PendingFormUpdate::Kind::kNew, forms}), Status::kSuccess);
  ASSERT_TRUE(parser.forms_changed());
  parser.DiscardPendingFormUpdates();
  EXPECT_TRUE(parser.pending_updates().empty());
  EXPECT_FALSE(parser.forms_changed());
}

TEST(IfrAccessors, ReadFieldsByTheOpcodesLayout) {
  // NUMERIC with 32-bit values: minimum 3, maximum 900, step 5.
  const Bytes numeric32 = {0x07, 0x1A, 1, 0, 2, 0, 3, 0, 4, 0, 6, 0, 0x04, 0x02, 3, 0, 0, 0, 0x84, 3, 0, 0, 5, 0, 0, 0};
  const Bytes password = {0x08, 0x11, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 4, 0, 20, 0};
  const Bytes string = {0x1C, 0x10, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 2, 32, 0};
  const Bytes text = {0x03, 0x08, 7, 0, 8, 0, 0, 0};
  const struct {
    const char* what;
    const Bytes& op;
    uint16_t prompt, help, width;
    uint64_t minimum, maximum, step;
  } cases[] = {
      {"numeric", numeric32, 1, 2, 4, 3, 900, 5},
      {"password", password, 1, 2, 40, 4, 20, 0},
      {"string", string, 1, 2, 64, 2, 32, 0},
      {"text", text, 0, 8, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IfrPromptToken(c.op.data()), c.prompt);
    EXPECT_EQ(IfrHelpToken(c.op.data()), c.help);
    EXPECT_EQ(IfrStorageWidth(c.op.data()), c.width);
    EXPECT_EQ(IfrMinimum(c.op.data()), c.minimum);
    EXPECT_EQ(IfrMaximum(c.op.data()), c.maximum);
    EXPECT_EQ(IfrStep(c.op.data()), c.step);
  }
  EXPECT_EQ(IfrStorageWidth(nullptr), 0);
  ControlRecord checkbox;
  const Bytes op = {0x06, 0x0E, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 0};
  checkbox.question = op.data();
  const IfrOptions options = IfrOptionList(checkbox);
  EXPECT_EQ(options.strings, (std::vector<efi::StringId>{6, 5}));
  EXPECT_EQ(options.values, (std::vector<uint64_t>{0, 1}));
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

using namespace kova::engine;

// ONE_OF (scope) { option 0, option 1 (16-bit), SUPPRESS_IF { EQ_ID_VAL q 11; option 2; option 3 }, option 4 }
const Bytes kOneOf = {
    0x05, 0x94, 1,  0, 2,  0, 3,    0, 4, 0, 5, 0, 0,    0x01, 0, 0, 0, 0, 0, 0,  // ONE_OF, 16-bit values
    0x09, 0x08, 10, 0, 0,  1, 0x10, 0,                                            // option 0x10
    0x09, 0x08, 11, 0, 0,  1, 0x11, 0,                                            // option 0x11
    0x0A, 0x82,                                                                   // SUPPRESS_IF
    0x12, 0x06, 3,  0, 11, 0,                                                     // EQ_ID_VAL 3 == 11
    0x09, 0x08, 12, 0, 0,  1, 0x12, 0,                                            //
    0x0C, 0x0F, 13, 0, 0,  0, 6,    0, 0, 0, 0, 0, 0x04, 0,    0,                 // ACTION
    0x29, 0x02,                                                                   // END of SUPPRESS_IF
    0x09, 0x08, 14, 0, 0,  1, 0x14, 0,                                            //
    0x29, 0x02,                                                                   // END of ONE_OF
};
constexpr size_t kSuppressAt = 36;
constexpr size_t kActionAt = 52;

TEST(IfrAccessors, OptionListsLeaveOutWhatASuppressionHides) {
  Bytes bytes(4);
  StoreUnaligned(bytes.data(),
                 efi::HiiPackageHeader::Make(static_cast<uint32_t>(kOneOf.size() + 4), efi::hii_package::kForms));
  bytes.insert(bytes.end(), kOneOf.begin(), kOneOf.end());
  const auto package = FormPackage::Copy(bytes);
  ASSERT_NE(package, nullptr);
  const uint8_t* one_of = package->first();
  ControlRecord control;
  control.question = one_of;
  const struct {
    OptionSuppressedFn suppressed;
    std::vector<efi::StringId> strings;
  } cases[] = {
      {nullptr, {10, 11, 12, 14}},
      {[](const ControlRecord&, const uint8_t* suppress_if, const uint8_t*) { return suppress_if[0] == 0x0A; },
       {10, 11, 14}},
  };
  for (const auto& c : cases) {
    SetOptionSuppressedFn(c.suppressed);
    const IfrOptions options = IfrOptionList(control);
    EXPECT_EQ(options.strings, c.strings);
    EXPECT_EQ(options.values.front(), 0x10u);
  }
  SetOptionSuppressedFn(nullptr);
  const auto size = IfrOptionValueSize(control);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->type, 1);
  EXPECT_EQ(size->size, 2);
  EXPECT_EQ(FindEnclosingSuppressIfValue(one_of + kSuppressAt, one_of + kActionAt), 11);
  EXPECT_EQ(FindEnclosingSuppressIfValue(one_of, one_of + kActionAt), 0xFFFF) << "not a SUPPRESS_IF";
}

TEST(IfrAccessors, TheSuppressionThatEnclosesTheTargetGivesItsValue) {
  const Bytes kAction = {0x0C, 0x0F, 13, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0x04, 0, 0};
  const Bytes kEnd = {0x29, 0x02};
  const auto suppress_if = [](uint8_t value) { return Bytes{0x0A, 0x82, 0x12, 0x06, 3, 0, value, 0}; };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Bytes text = {0x03, 0x08, 7, 0, 8, 0, 0, 0};
  const struct {
    const char* what;
    Bytes ops;
    size_t target;
    uint16_t value;
  } cases[] = {
      {"a closed sibling before the target", join({suppress_if(5), suppress_if(11), text, kEnd, kAction, kEnd}), 26, 5},
      {"a nested suppression around the target", join({suppress_if(5), suppress_if(11), kAction, kEnd, kEnd}), 16, 11},
      {"the target after the outer scope closed", join({suppress_if(5), kEnd, kAction}), 10, 0xFFFF},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.ops[c.target], 0x0C) << c.what;
    EXPECT_EQ(FindEnclosingSuppressIfValue(c.ops.data(), c.ops.data() + c.target), c.value) << c.what;
  }
}

TEST(FormParserWithoutPages, SetupDataWithoutPagesStillGetsItsRoot) {
  TestFirmware firmware;
  Bytes blob(96, 0);
  const uint32_t offsets[] = {68, 80, 84, 84, 88, 88, 92};
  for (size_t i = 0; i < std::size(offsets); ++i) StoreUnaligned(blob.data() + 40 + 4 * i, offsets[i]);
  auto tables = EngineTables::Parse(blob);
  ASSERT_TRUE(tables.ok());
  FormParser parser(**tables);
  const auto package = FormPackage::Copy(ByteView(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  ASSERT_EQ(parser.BuildTables({{0x77, package}}), Status::kSuccess);
  const auto pages = (*tables)->pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].hii_handle, 0u);
  EXPECT_EQ(pages[1].hii_handle, 0x77u);
}

TEST_F(FormParserTest, ASignalledRefreshGroupIsServedByTheNextPass) {
  static std::vector<efi::BrowserAction> actions;
  actions.clear();
  const CallbackSeams saved = GetCallbackSeams();
  CallbackSeams seams = saved;
  seams.question_of = [](const ControlRecord& control) -> std::optional<InteractiveQuestion> {
    return InteractiveQuestion{ifr::kNumeric, 0, control.variable_index, 8, 1};
  };
  seams.call_driver = [](HiiHandleValue, efi::BrowserAction action, uint16_t, uint8_t, MutableByteView,
                         efi::BrowserActionRequest*) {
    actions.push_back(action);
    return Status::kSuccess;
  };
  seams.cache_get = [](uint32_t, size_t, MutableByteView out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return Status::kSuccess;
  };
  seams.cache_set = [](uint32_t, size_t, ByteView) { return Status::kSuccess; };
  SetCallbackSeams(seams);
  Register(View(parser_forms::kDriverForms, parser_forms::kDriverFormsSize));
  Parse();
  EXPECT_EQ(ServeRefreshGroups(), 0u) << "nothing signalled yet";

  // The driver signals its group: the notification only marks the question.
  constexpr efi::Guid kGroup = {0x0BADF00D, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10}};
  efi::Event event = nullptr;
  ASSERT_EQ(GetBootServices()->create_event_ex(efi::kEvtNotifySignal, efi::kTplCallback, IgnoreSignal, nullptr, &kGroup,
                                               &event),
            Status::kSuccess);
  ASSERT_EQ(GetBootServices()->signal_event(event), Status::kSuccess);
  EXPECT_TRUE(actions.empty());

  EXPECT_EQ(ServeRefreshGroups(), 1u);
  EXPECT_EQ(actions, (std::vector<efi::BrowserAction>{efi::BrowserAction::kChanging, efi::BrowserAction::kChanged}));
  EXPECT_EQ(ServeRefreshGroups(), 0u) << "each signal is served once";
  (void)GetBootServices()->close_event(event);
  SetCallbackSeams(saved);
}

}  // namespace
}  // namespace kova::test
