// What the engine and the board's services ask of the graphical front end while a session runs, on the test
// firmware: the page that the boot flow chose opens first, other drivers' top forms go under the driver list, a form
// whose package is updated under it opens again on its row, a refreshing question keeps the user's unsaved value, a
// suppressed row goes as soon as its condition holds, and the UI service's edit box is the graphical one, which shows
// the driver's own title and prompt again once a caller's box has lent them its texts.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/expr/control_values.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/language_table.h"
#include "engine/hii/languages.h"
#include "engine/store/store_seams.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/session/graphical_setup.h"
#include "kova/string_ids.h"
#include "post/dialogs/ui_service.h"
#include "post/flow/post_state.h"
#include "tests/driver/gui_session_harness.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/controls/text_label.h"

namespace kova::test {
namespace {

constexpr uint16_t kScanDown = 2;
const toolkit::KeyRecord kEnter{0, u'\r', 0, 0};
const toolkit::KeyRecord kSpace{0, u' ', 0, 0};

const gui::FrontEndState& State() { return gui::GetFrontEnd(); }

uint16_t ShownForm() {
  const gui::ItemNode* page = State().current_form_page;
  return page != nullptr && page->descriptor ? page->descriptor->form_id : 0;
}

// The row of a question on the form shown.
gui::ItemNode* RowOf(uint16_t question_id) {
  gui::ItemNode* found = nullptr;
  if (gui::ItemNode* page = State().current_form_page) {
    gui::ForEachNode(*page, [&](gui::ItemNode& n) {
      const gui::ItemDescriptor* d = n.descriptor.get();
      if (found == nullptr && d != nullptr && d->type_code == gui::item_code::kRow && d->control != nullptr &&
          d->control->question_id == question_id) {
        found = &n;
      }
    });
  }
  return found;
}

bool FocusInside(const gui::ItemNode* node) {
  const toolkit::CView* focused = gui::FocusedView();
  return node != nullptr && node->view && focused != nullptr && node->view->IsAncestorOf(focused);
}

const engine::ControlRecord* ControlOf(uint16_t question_id) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr || tables->controls() == nullptr) return nullptr;
  for (const engine::ControlRecord& control : *tables->controls()) {
    if (control.question_id == question_id && control.hii_handle != 0 && control.question != nullptr) return &control;
  }
  return nullptr;
}

std::optional<uint16_t> PageOfForm(uint16_t form_id) {
  for (const engine::PageRecord& page : engine::GetEngineTables()->pages()) {
    if (page.form_id == form_id) return page.page_id;
  }
  return std::nullopt;
}

TEST(GraphicalFrontEnd, TheBootFlowsPageOpensFirstOnceAndOtherDriversFormsGoUnderTheDriverList) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  // Another driver's form set, with one top form.
  const efi::Guid other_list = {0x1D4A7E33, 0x5B21, 0x4C8F, {0x9A, 0x0E, 0x61, 0x3C, 0x77, 0x28, 0xD5, 0x41}};
  session.firmware().AddFormDriver(
      MakePackageList(other_list, {Bytes(std::begin(gui_forms::kOtherForms), std::end(gui_forms::kOtherForms)),
                                   MakeStringPackage("en-US", {u"Network", u"Port", u"Link"})}));
  const auto tuning = PageOfForm(10009);
  ASSERT_TRUE(tuning);
  post::GetPostFlow().setup_start_page = *tuning;
  uint16_t first = 0, other_parent = 0, drivers = 0, after_escape = 0;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        first = ShownForm();
        drivers = PageOfForm(10010).value_or(0);
        // The other driver's form, opened as its entry in the driver list would.
        for (const engine::PageRecord& page : engine::GetEngineTables()->pages()) {
          if (page.form_id == 1 && page.hii_handle != 0 && page.hii_handle != engine::kRemovedPageHandle) {
            other_parent = page.parent_page_id;
            gui::OpenFormPage(page.page_id);
          }
        }
        return Scan(kScanEscape);
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        after_escape = ShownForm();
        gui::StopSetup();
        return std::nullopt;
      },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  EXPECT_EQ(gui::StartGraphicalSetup(session.firmware().image_handle(), session.firmware().system_table()),
            Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(first, 10009) << "the boot flow's page opens first";
  EXPECT_EQ(post::GetPostFlow().setup_start_page, 0u) << "and only once";
  EXPECT_NE(drivers, 0);
  EXPECT_EQ(other_parent, drivers) << "another driver's top form goes under the driver list";
  EXPECT_EQ(after_escape, 10010) << "and ESC there goes back to it";

  // Entered again by another driver's SendForm, the boot flow's choice does not count.
  post::GetPostFlow().setup_start_page = *tuning;
  ScriptedKeys again({[&]() -> std::optional<toolkit::KeyRecord> {
    first = ShownForm();
    gui::StopSetup();
    return std::nullopt;
  }});
  EXPECT_EQ(session.SendForm(again), Status::kSuccess);
  EXPECT_EQ(first, 10004);
  EXPECT_EQ(post::GetPostFlow().setup_start_page, *tuning) << "it stays for the power-on flow's setup";
  post::GetPostFlow().setup_start_page = 0;
  toolkit::GetUiApp().SetKeyInput(nullptr);
}

TEST(GraphicalFrontEnd, AFormWhosePackageIsUpdatedOpensAgainOnTheRowThatHadTheFocus) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  uint16_t form_after = 0;
  bool new_node = false, on_ratio = false;
  const gui::ItemNode* before = nullptr;
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanDown)); },  // from the one-of to the number
      [&]() -> std::optional<toolkit::KeyRecord> {
        before = State().current_form_page;
        const Bytes list = GuiSession::BoardPackageList();
        EXPECT_EQ(session.firmware().hii().UpdatePackageList(
                      session.board().hii, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data())),
                  Status::kSuccess);
        return std::nullopt;
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        form_after = ShownForm();
        new_node = State().current_form_page != nullptr && State().current_form_page != before;
        on_ratio = FocusInside(RowOf(111));
        return Scan(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(form_after, 10004) << "the form shown comes back, not the driver list or the first tab";
  EXPECT_TRUE(new_node) << "built anew from the updated package";
  EXPECT_TRUE(on_ratio) << "with the focus on the row it had";
}

TEST(GraphicalFrontEnd, AFormWhoseDriverGoesGivesWayToTheDriverList) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  const efi::Guid other_list = {0x1D4A7E33, 0x5B21, 0x4C8F, {0x9A, 0x0E, 0x61, 0x3C, 0x77, 0x28, 0xD5, 0x42}};
  const TestFirmware::FormDriver other = session.firmware().AddFormDriver(
      MakePackageList(other_list, {Bytes(std::begin(gui_forms::kOtherForms), std::end(gui_forms::kOtherForms)),
                                   MakeStringPackage("en-US", {u"Network", u"Port", u"Link"})}));
  uint16_t on_other = 0, after = 0;
  bool stays_asked = true;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        for (const engine::PageRecord& page : engine::GetEngineTables()->pages()) {
          if (page.form_id == 1 && page.hii_handle != 0 && page.hii_handle != engine::kRemovedPageHandle) {
            gui::OpenFormPage(page.page_id);
          }
        }
        on_other = ShownForm();
        EXPECT_EQ(session.firmware().hii().RemovePackageList(other.hii), Status::kSuccess);
        return std::nullopt;
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        after = ShownForm();
        stays_asked = engine::GetStayOnPageRequest().requested;
        gui::StopSetup();
        return std::nullopt;
      },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  EXPECT_EQ(gui::StartGraphicalSetup(session.firmware().image_handle(), session.firmware().system_table()),
            Status::kSuccess);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(on_other, 1);
  EXPECT_EQ(after, 10010) << "the form went with its driver: the driver list shows";
  EXPECT_FALSE(stays_asked) << "and nothing waits to reopen it";
}

TEST(GraphicalFrontEnd, ARefreshingQuestionKeepsTheUsersValueUntilItIsSavedOrDiscarded) {
  std::vector<uint8_t> stored(459, 0);
  stored[121] = 40;  // the ratio, a question that refreshes every second
  GuiSession session(stored);
  TestFirmware& firmware = session.firmware();
  const auto store_ratio = [&](uint8_t value) {
    stored[121] = value;
    firmware.variables().Put(u"Setup", kSetupGuid, 7, stored);
  };
  const auto cached_ratio = [] {
    uint8_t value = 0;
    EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kSetup, 121, MutableByteView(&value, 1)), Status::kSuccess);
    return value;
  };
  std::vector<uint8_t> seen;
  ScriptedKeys keys({[&]() -> std::optional<toolkit::KeyRecord> {
    const engine::ControlRecord* ratio = ControlOf(111);
    if (ratio == nullptr) return Scan(kScanEscape);
    const auto refresh = [&] {
      EXPECT_EQ(engine::RefreshControlValue(*ratio), Status::kSuccess);
      seen.push_back(cached_ratio());
    };
    refresh();        // nothing changed
    store_ratio(41);  // the store changes under the engine
    refresh();
    const uint8_t typed = 50;
    EXPECT_EQ(engine::CacheSetBytes(engine::variable_index::kSetup, 121, ByteView(&typed, 1)), Status::kSuccess);
    refresh();  // the user's value stays
    store_ratio(42);
    refresh();  // and still, whatever the store does
    return Scan(kScanEscape);
  }});
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(seen, (std::vector<uint8_t>{40, 41, 50, 50}));
}

TEST(GraphicalFrontEnd, ASuppressedRowGoesAsSoonAsItsConditionHolds) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  bool shown_before = false, shown_after = true, on_sub_form = false;
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanDown)); },  // the number
      [] { return std::optional(Scan(kScanDown)); },  // the check box
      [] { return std::optional(Scan(kScanDown)); },  // the reference to the sub-form
      [&] { return std::optional(kEnter); },
      [&]() -> std::optional<toolkit::KeyRecord> {
        on_sub_form = ShownForm() == 10411;
        const gui::ItemNode* row = RowOf(131);
        shown_before = row != nullptr && row->view && gui::IsShown(row->view.get());
        // The focus onto the check box, which hides the row while it is set.
        if (gui::ItemNode* box = RowOf(130)) {
          gui::ForEachNode(*box, [](gui::ItemNode& n) {
            if (n.control && n.view && n.view->IsFocusable()) toolkit::GetUiApp().SetKeyFocus(n.view.get());
          });
        }
        return kEnter;
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        const gui::ItemNode* row = RowOf(131);
        shown_after = row != nullptr && row->view && gui::IsShown(row->view.get());
        return Scan(kScanEscape);
      },
      [] { return std::optional(Scan(kScanEscape)); },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(on_sub_form);
  EXPECT_TRUE(shown_before) << "the check box is clear: the row shows";
  EXPECT_FALSE(shown_after) << "set, it hides the row at once";
}

TEST(GraphicalFrontEnd, ARowWhoseOptionListWasOpenedKeepsItsPlaceOnThePage) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  bool in_order_before = false, in_order_after = false, opened = false;
  // The one-of's row and the number's row below it follow each other among the page's rows.
  const auto in_order = [] {
    const gui::ItemNode* fan = RowOf(110);
    const gui::ItemNode* ratio = RowOf(111);
    return fan != nullptr && ratio != nullptr && fan->view && ratio->view &&
           fan->view->GetNextSibling() == ratio->view.get() && fan->view->GetY() < ratio->view->GetY();
  };
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        in_order_before = in_order();
        return kEnter;  // the focused one-of opens its list
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        if (const gui::ItemNode* row = RowOf(110)) {
          for (const auto& cell : row->children) {
            if (cell->class_id == gui::widget_class::kOptionSelector && cell->control) {
              opened = static_cast<toolkit::COptionSelector*>(cell->control.get())->is_open();
            }
          }
        }
        return Scan(kScanDown);
      },
      [] { return std::optional(kEnter); },  // a choice closes it
      [&]() -> std::optional<toolkit::KeyRecord> {
        // Anything that lays the rows out again (a row shown or hidden) must leave the row where it was.
        if (gui::ItemNode* row = RowOf(112); row != nullptr && row->view) {
          row->view->SetVisible(false);
          row->view->SetVisible(true);
        }
        in_order_after = in_order();
        return Scan(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(in_order_before);
  EXPECT_TRUE(opened) << "Enter opened the list";
  EXPECT_TRUE(in_order_after) << "the row stays between its neighbours";
}

TEST(GraphicalFrontEnd, TheDisplayLanguageFollowsTheCachedLanguage) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  // A display language left from elsewhere (a text-mode run) gives way when setup starts, and after the defaults.
  ASSERT_TRUE(engine::SetDisplayLanguage("fr-FR"));
  std::string at_start, after_defaults, cached;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        at_start = engine::GetDisplayLanguage();
        uint8_t position[2] = {};
        (void)engine::CacheGetBytes(engine::variable_index::kLanguage, 0, MutableByteView(position, 2));
        const auto& languages = engine::GetLanguageTable();
        if (position[0] < languages.size()) cached = languages[position[0]].code;
        (void)engine::SetDisplayLanguage("de-DE");
        return Scan(kScanF5);
      },
      [] { return std::optional(kEnter); },  // Ok: the defaults
      [&]() -> std::optional<toolkit::KeyRecord> {
        after_defaults = engine::GetDisplayLanguage();
        return Scan(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  ASSERT_FALSE(cached.empty());
  EXPECT_EQ(at_start, cached);
  EXPECT_EQ(after_defaults, cached);
}

// A keyboard that holds keys typed ahead, read one a pass before the script goes on: ESC already waits when setup
// starts (typed during the power-on screen), and a step can type ahead more.
class TypedAhead final : public toolkit::CKeyInput {
 public:
  explicit TypedAhead(ScriptedKeys& then) : then_(then) { ahead_.push_back(Scan(kScanEscape)); }
  std::optional<toolkit::KeyRecord> ReadKey() override {
    if (ahead_.empty()) return then_.ReadKey();
    const toolkit::KeyRecord key = ahead_.front();
    ahead_.erase(ahead_.begin());
    return key;
  }
  bool IsKeyCodeService() const override { return false; }
  void Type(std::initializer_list<toolkit::KeyRecord> keys) { ahead_.insert(ahead_.end(), keys); }

 private:
  ScriptedKeys& then_;
  std::vector<toolkit::KeyRecord> ahead_;
};

TEST(GraphicalFrontEnd, AnEscapeTypedAheadAsksWithAFocusedButton) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  // Whether the shared box shows with the focus on one of its buttons.
  const auto asks_with_focus = [] {
    gui::ItemNode* box = gui::MessageBoxRoot();
    return box != nullptr && State().shown_page == box && FocusInside(box) && gui::FocusedView()->IsFocusable();
  };
  bool first = false, again = false;
  TypedAhead* keyboard = nullptr;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        first = asks_with_focus();
        return kEnter;  // Ok: the front page, with its "Setup" tile focused
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        // Setup entered again from the front page, and ESC typed right behind the Enter.
        keyboard->Type({kEnter, Scan(kScanEscape)});
        return std::nullopt;
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        again = asks_with_focus();
        return Scan(kScanEscape);  // Cancel: back to the form
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        gui::StopSetup();
        return std::nullopt;
      },
  });
  TypedAhead typed(keys);
  keyboard = &typed;
  toolkit::GetUiApp().SetKeyInput(&typed);
  EXPECT_EQ(gui::StartGraphicalSetup(session.firmware().image_handle(), session.firmware().system_table()),
            Status::kSuccess);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_TRUE(first) << "ESC on a top form asks whether to leave, a button of the box focused";
  EXPECT_TRUE(again) << "also when setup is entered again and ESC follows at once";
}

TEST(GraphicalFrontEnd, TheUiServicesEditBoxIsTheGraphicalOne) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  const post::UiServiceProtocol& service = post::GetUiServiceProtocol();
  char16_t outside[4] = {u'x', 0, 0, 0};
  EXPECT_EQ(service.show_edit_box(nullptr, 0, 0, outside, 4), Status::kNotReady) << "no box outside setup";
  Status shown = Status::kDeviceError;
  bool boxed = false;
  char16_t buffer[4] = {};
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        // The box runs its own loop, which plays the next steps.
        shown = service.show_edit_box(nullptr, 0, 0, buffer, 4);
        return Scan(kScanEscape);
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        boxed = State().shown_page != nullptr && State().shown_page != gui::AdvancedFrameRoot();
        return Char(u'a');
      },
      [] { return std::optional(Char(u'b')); },
      [] { return std::optional(Char(u'c')); },
      [] { return std::optional(Char(u'd')); },
      [&] { return std::optional(kEnter); },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(boxed) << "the box shows over the page";
  EXPECT_EQ(shown, Status::kSuccess);
  EXPECT_EQ(std::u16string(buffer), u"abc") << "as much as the buffer holds, with its terminator";
}

// The title and the prompt of the edit box shown.
std::pair<std::u16string, std::u16string> EditBoxTexts() {
  const auto text_of = [](uint32_t layout_id) -> std::u16string {
    gui::ItemNode* box = State().shown_page;
    gui::ItemNode* node = box != nullptr ? gui::FindNodeByLayoutId(*box, layout_id) : nullptr;
    const auto* label = node != nullptr ? static_cast<const toolkit::CTextLabel*>(node->control.get()) : nullptr;
    return label != nullptr ? label->text() : u"";
  };
  return {text_of(36868), text_of(36869)};
}

TEST(GraphicalFrontEnd, AnEditBoxWithoutAPackageShowsTheDriversOwnTextsAfterACallersBox) {
  std::vector<std::u16string> english = OwnStrings(), german = OwnStrings();
  english[strings::kEditBoxTitle - 1] = u"Edit Box";
  english[strings::kEditBoxPrompt - 1] = u"Please input..............";
  german[strings::kEditBoxTitle - 1] = u"Eingabefeld";
  german[strings::kEditBoxPrompt - 1] = u"Bitte eingeben..............";
  GuiSession session(std::vector<uint8_t>(459, 0), GuiForms(),
                     {MakeStringPackage("en-US", english), MakeStringPackage("de-DE", german)});
  const post::UiServiceProtocol& service = post::GetUiServiceProtocol();
  constexpr efi::StringId kBoardName = 7, kFanModeHelp = 10;  // "Board name", "How the fans run"
  std::vector<std::pair<std::u16string, std::u16string>> shown;
  char16_t buffer[4] = {};
  const auto look_and_cancel = [&] {
    shown.push_back(EditBoxTexts());
    return std::optional(Scan(kScanEscape));
  };
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        // Each box runs its own loop, which plays the next step.
        (void)service.show_edit_box(session.board().hii, kBoardName, kFanModeHelp, buffer, 4);
        (void)service.show_edit_box(nullptr, 0, 0, buffer, 4);
        EXPECT_TRUE(engine::SetDisplayLanguage("de-DE"));
        (void)service.show_edit_box(nullptr, 0, 0, buffer, 4);
        EXPECT_TRUE(engine::SetDisplayLanguage("en-US"));
        return Scan(kScanEscape);
      },
      look_and_cancel,
      look_and_cancel,
      look_and_cancel,
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  using Texts = std::pair<std::u16string, std::u16string>;
  EXPECT_EQ(shown, (std::vector<Texts>{{u"Board name", u"How the fans run"},
                                       {u"Edit Box", u"Please input.............."},
                                       {u"Eingabefeld", u"Bitte eingeben.............."}}))
      << "the caller's texts in its own box, the driver's own ones in the current language after it";
}

}  // namespace
}  // namespace kova::test
