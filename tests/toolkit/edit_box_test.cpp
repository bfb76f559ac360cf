#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/view.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

// Decodes keys as the setup does: scan codes by number, characters as digits, letters, signs and space.
class EditHost final : public CUiHost {
 public:
  EngineAction KeyToAction(const KeyRecord& key) override {
    if (key.scan_code != 0) return static_cast<EngineAction>(key.scan_code);
    const char16_t c = key.character;
    if (c == u'+') return EngineAction::kPlus;
    if (c == u'-') return EngineAction::kMinus;
    if (c == u' ') return EngineAction::kSpace;
    if (c == u'\b') return EngineAction::kBackspace;
    if (c == u'\r') return EngineAction::kEnter;
    if (c >= u'0' && c <= u'9') return EngineAction::kDigit;
    if (c == u'k') return EngineAction::kLetterK;
    if (c == u'm') return EngineAction::kLetterM;
    return EngineAction::kLetter;
  }
  void RunPassWork() override { GetUiApp().Stop(); }
  void ShowRangeError(CView* view) override {
    ++range_errors;
    shown_on = view;
  }
  int range_errors = 0;
  CView* shown_on = nullptr;
};

struct Commit {
  WidgetActionCode code;
  Bytes value;
  friend bool operator==(const Commit&, const Commit&) = default;
};

class EditBoxTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  EditBoxTest() {
    static const std::string* font = [] {
      std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
      return new std::string(std::istreambuf_iterator<char>(file), {});
    }();
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(font->data(), font->size()));
    GetUiApp().SetHost(&edit_host);
  }
  ~EditBoxTest() override { GetFontTable().Clear(); }

  Ref<CEditBox> Box(WidgetValueKind kind, ValueRecord record, ByteView value, AttributeList list = {}) {
    Ref<CEditBox> box = MakeRef<CEditBox>(GetDesktopElement().desktop_view());
    box->GetView()->SetBounds(10, 10, 200, 40);
    box->SetProperties(list);
    box->SetActionId(5);
    box->SetActionCallback([this](uint64_t, WidgetActionCode code, WidgetEventData* data) {
      if (code == WidgetActionCode::kEditBegan) return;
      Bytes value;
      if (data != nullptr) value.assign(data->value.begin(), data->value.end());
      events.push_back({code, value});
      if (data != nullptr && data->number == refuse) data->number = 0x2000;
    });
    box->SetValueRecord(std::move(record));
    box->SetValueKind(kind);
    box->SetData(value);
    box->SetFocusable(true);
    box->RegisterFocus();
    GetUiApp().SetKeyFocus(box->GetView());
    return box;
  }
  void Type(std::u16string_view keys) {
    for (const char16_t c : keys) {
      this->keys.keys.push_back(KeyRecord{0, c, 0, 0});
      Pass();
    }
  }

  EditHost edit_host;
  std::vector<Commit> events;
  uint32_t refuse = 0xFFFFFFFF;
};

Bytes U8(uint8_t v) { return {v}; }
Bytes I8(int8_t v) { return {static_cast<uint8_t>(v)}; }

TEST_F(EditBoxTest, NumbersCommitOnTheirStepAndOutOfRangeTextIsRestored) {
  const NumericRange five_to_hundred{5, 100, 10, NumberDisplay::kUnsignedDecimal};
  const NumericRange minus_hundred_to_fifty{static_cast<uint64_t>(-100), 50, 1, NumberDisplay::kSignedDecimal};
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    WidgetValueKind kind;
    NumericRange range;
    Bytes start;
    std::u16string typed;
    std::vector<Commit> events;
    int range_errors;
    std::u16string committed;
    std::u16string edit;
  } cases[] = {
      {WidgetValueKind::kU8,
       five_to_hundred,
       U8(15),
       u"\b\b47\r",
       {{WidgetActionCode::kCommit, U8(45)}},
       0,
       u"45",
       u"45"},
      {WidgetValueKind::kU8, five_to_hundred, U8(15), u"\b\b101\r", {}, 1, u"15", u"15"},
      {WidgetValueKind::kU8, five_to_hundred, U8(15), u"\b\b1011", {}, 0, u"15", u"101"},  // the fourth digit is not
                                                                                           // taken
      {WidgetValueKind::kI8,
       minus_hundred_to_fifty,
       I8(-3),
       u"\b\b\b7\r",
       {{WidgetActionCode::kCommit, I8(7)}},
       0,
       u"7",
       u"7"},
      {WidgetValueKind::kI8, minus_hundred_to_fifty, I8(-99), u"--", {}, 0, u"-100", u"-100"},  // stepped, clamped
      {WidgetValueKind::kI8, minus_hundred_to_fifty, I8(49), u"+++", {}, 0, u"50", u"50"},
      {WidgetValueKind::kU16,
       {0x10, 0xFFF, 0, NumberDisplay::kHex},
       Bytes{0x10, 0},
       u"\b\bag\r",
       {},
       1,
       u"10",
       u"10"},  // "A": shorter than the minimum's two digits
  };
  for (const auto& c : cases) {
    events.clear();
    edit_host.range_errors = 0;
    const Ref<CEditBox> box = Box(c.kind, c.range, c.start);
    Type(c.typed);
    EXPECT_EQ(edit_host.range_errors, c.range_errors) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(box->committed_text(), c.committed);
    EXPECT_EQ(box->edit_text(), c.edit);
    GetDesktopElement().desktop_view()->RemoveChild(box->GetView());
  }
}

TEST_F(EditBoxTest, AU8BoxComparesTheWholeTypedValue) {
  const Ref<CEditBox> box = Box(WidgetValueKind::kU8, NumericRange{0, 255, 1, NumberDisplay::kUnsignedDecimal}, U8(1));
  Type(u"\b300\r");
  EXPECT_EQ(edit_host.range_errors, 1);
  EXPECT_EQ(edit_host.shown_on, box->GetView());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(box->edit_text(), u"1");
}

TEST_F(EditBoxTest, TypeOverReplacesTheTextWithTheFirstKeyAndCommitsOnLeaving) {
  const AttributeNode list[] = {Attribute(attr::kTypeOver, 1)};
  const Ref<CEditBox> box =
      Box(WidgetValueKind::kU16, NumericRange{0, 9999, 1, NumberDisplay::kUnsignedDecimal}, Bytes{0xD2, 0x04}, list);
  Type(u"12");
  EXPECT_EQ(box->edit_text(), u"12");
  GetUiApp().SetKeyFocus(nullptr);
  box->OnKillFocus();
  EXPECT_EQ(events, (std::vector<Commit>{{WidgetActionCode::kCommit, Bytes{12, 0}}}));
}

TEST_F(EditBoxTest, TextsKeepTheirLengthRangeAndTakeSpacesAndLetters) {
  const Ref<CEditBox> box = Box(WidgetValueKind::kText, TextLengthRange{3, 8}, TextValue(u"ab"));
  Type(u"k m");
  EXPECT_EQ(box->edit_text(), u"abk m");
  Type(u"\r");
  EXPECT_EQ(events, (std::vector<Commit>{{WidgetActionCode::kCommit, TextValue(u"abk m")}}));
  Type(u"\b\b\b\b\r");  // "a": shorter than three, replaced by the text committed last
  EXPECT_EQ(box->edit_text(), u"abk m");
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(EditBoxTest, APasswordShowsStarsAndOffersEveryCharacterFirst) {
  refuse = u'x';
  const Ref<CEditBox> box = Box(WidgetValueKind::kPassword, TextLengthRange{0, 8}, TextValue(u""));
  Type(u"s3x cr");
  EXPECT_EQ(box->edit_text(), u"s3cr");  // x refused by the handler, no space in passwords
  EXPECT_EQ(box->shown_text(), u"****");
  EXPECT_EQ(box->text_element()->text(), u"****");
  EXPECT_EQ(events.size(), 5u);  // every character but the space was offered
  GetUiApp().SetKeyFocus(nullptr);
  box->OnKillFocus();
  EXPECT_EQ(box->text_element()->text(), u"****");
}

TEST_F(EditBoxTest, AGreyedBoxThatKeepsTheFocusTakesOnlyNavigation) {
  const Ref<CEditBox> box = Box(WidgetValueKind::kU8, NumericRange{0, 99, 1, NumberDisplay::kUnsignedDecimal}, U8(5));
  box->SetState(ControlState::kDisabled);
  Type(u"\b7+\r");
  EXPECT_EQ(box->edit_text(), u"5");
  EXPECT_TRUE(events.empty());
}

TEST_F(EditBoxTest, KindsItCannotEditStillShowTheirValue) {
  TimeValue time{};
  time.year = 2024;
  time.month = 12;
  time.day = 31;
  time.hour = 9;
  time.minute = 5;
  const Bytes bytes(reinterpret_cast<const uint8_t*>(&time), reinterpret_cast<const uint8_t*>(&time) + sizeof time);
  const struct {
    WidgetValueKind kind;
    ValueRecord record;
    Bytes value;
    std::u16string shown;
  } cases[] = {
      {WidgetValueKind::kShortTime, std::monostate{}, bytes, u"09:05"},
      {WidgetValueKind::kDate, std::monostate{}, bytes, u"12/31/2024"},
      {WidgetValueKind::kPlainText, std::monostate{}, TextValue(u"read only"), u"read only"},
      {WidgetValueKind::kU8, NumericRange{0, 99, 1, NumberDisplay::kUnsignedDecimal}, U8(42), u"42"},
  };
  for (const auto& c : cases) {
    const Ref<CEditBox> box = Box(c.kind, c.record, c.value);
    EXPECT_EQ(box->text_element()->text(), c.shown);
    Type(u"7");  // nothing to type into, or no room left
    EXPECT_EQ(box->text_element()->text(), c.shown);
    GetDesktopElement().desktop_view()->RemoveChild(box->GetView());
  }
}

}  // namespace
}  // namespace kova::toolkit
