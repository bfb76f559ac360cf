// An interactive reference on the test firmware: before its form opens its driver is asked, and the driver lets the
// user choose from its choice menu, which is the graphical list popup while setup runs. The popup is the
// reference's: its list is the question's value cell, and a driver that gives no title or help gets the question's
// prompt and help. The entry chosen is what the form that opens then shows; a list left without a choice keeps the
// user on the reference's own form, on its row.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/driver/interactive_forms.h"
#include "gui/dialogs/list_popup.h"
#include "gui/items/item_tree.h"
#include "platform/efi/hii_string.h"
#include "platform/protocol.h"
#include "post/flow/post_front_end.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr efi::QuestionId kModulesQuestion = 0x2008;
constexpr efi::StringId kSlotValue = 9;
constexpr efi::StringId kFirstEntry = 14;
constexpr uint32_t kListPopupRoot = 0x10160;
constexpr uint32_t kTitleNode = 20;
constexpr uint32_t kListNode = 21;
constexpr uint32_t kHelpNode = 27;

std::vector<std::u16string> ModuleStrings() {
  return {u"Board",    u"Root",    u"Main",    u"Favourites", u"Modules",          u"Lists the modules",
          u"Module",   u"Slot",    u"none",    u"Fan mode",   u"How the fans run", u"Quiet",
          u"Balanced", u"DIMM A1", u"DIMM B1", u"DIMM B2"};
}

// The board's driver: "Modules" lists three slots through the choice menu, without a title or help of its own, and
// writes the slot chosen into the module form's text.
struct ModuleDriver {
  static inline efi::HiiHandle package = nullptr;
  static inline std::vector<Status> menus;

  static Status EFIAPI Extract(const efi::HiiConfigAccessProtocol*, const efi::Char16*, efi::Char16**, efi::Char16**) {
    return Status::kNotFound;
  }
  static Status EFIAPI Route(const efi::HiiConfigAccessProtocol*, const efi::Char16*, efi::Char16**) {
    return Status::kNotFound;
  }
  static Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action,
                                efi::QuestionId question, uint8_t, efi::IfrTypeValue*, efi::BrowserActionRequest*) {
    if (question != kModulesQuestion || action != efi::BrowserAction::kChanging) return Status::kSuccess;
    post::PostMenuItem entries[3] = {};
    for (uint16_t i = 0; i < 3; ++i) entries[i].string_id = static_cast<uint16_t>(kFirstEntry + i);
    uint16_t chosen = 0;
    const Status status = post::GetPostFrontEnd().choice_menu(package, 0, 0, entries, 3, &chosen);
    menus.push_back(status);
    if (IsError(status)) return Status::kAborted;
    const std::u16string slot = ModuleStrings()[kFirstEntry - 1 + chosen];
    const auto* hii = LocateProtocol<efi::HiiStringProtocol>();
    return hii->set_string(hii, package, kSlotValue, "en-US", slot.c_str(), nullptr);
  }
};

std::u16string TextOf(const Bytes& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

const gui::FrontEndState& Front() { return gui::GetFrontEnd(); }

bool PopupShown() {
  const gui::ItemNode* shown = Front().shown_page;
  return shown != nullptr && shown->descriptor && shown->descriptor->type_code == kListPopupRoot;
}

uint16_t ShownForm() {
  const gui::ItemNode* page = Front().current_form_page;
  return page != nullptr && page->descriptor ? page->descriptor->form_id : 0;
}

// The question of the row that holds the key focus; 0 for none.
uint16_t FocusedQuestion() {
  toolkit::CView* view = gui::FocusedView();
  toolkit::CElement* owner = view != nullptr ? view->GetOwner() : nullptr;
  toolkit::CControl* control = owner != nullptr ? owner->AsControl() : nullptr;
  const gui::ItemDescriptor* d = control != nullptr ? gui::DescriptorFromActionId(control->GetActionId()) : nullptr;
  return d != nullptr && d->control != nullptr ? d->control->question_id : 0;
}

std::vector<std::u16string> ShownTexts(gui::ItemNode* page) {
  std::vector<std::u16string> texts;
  if (page != nullptr) {
    gui::ForEachNode(*page, [&](gui::ItemNode& node) {
      if (node.descriptor && !node.descriptor->text.empty()) texts.push_back(TextOf(node.descriptor->text));
    });
  }
  return texts;
}

TEST(InteractiveReference, ItsDriversListIsTheQuestionsAndTheChoiceDecidesWhatOpens) {
  efi::HiiConfigAccessProtocol access{ModuleDriver::Extract, ModuleDriver::Route, ModuleDriver::Callback};
  const SessionForms forms{Bytes(std::begin(interactive_forms::kBoardForms), std::end(interactive_forms::kBoardForms)),
                           Bytes(std::begin(interactive_forms::kSetupData), std::end(interactive_forms::kSetupData)),
                           ModuleStrings()};
  GuiSession session(std::vector<uint8_t>(459, 0), forms, {MakeStringPackage("en-US", OwnStrings())}, &access);
  ModuleDriver::package = session.board().hii;
  ModuleDriver::menus.clear();
  struct Popup {
    std::u16string title, help;
    uint32_t list_type = 0;
    uint16_t list_question = 0;
    std::vector<std::u16string> lines;
  };
  std::optional<Popup> popup;
  std::vector<std::string> failures;
  const auto expect = [&](bool condition, const char* what) {
    if (!condition) failures.push_back(what);
  };
  std::vector<std::u16string> module_texts;
  ScriptedKeys keys({
      [&] {
        expect(ShownForm() == 10004 && FocusedQuestion() == kModulesQuestion, "Main opens on the reference");
        return Type(u'\r');
      },
      [&] {
        expect(PopupShown(), "the driver's list is up");
        if (PopupShown()) {
          gui::ItemNode& root = *Front().shown_page;
          gui::ItemNode* list = gui::FindNodeByLayoutId(root, kListNode);
          Popup seen;
          seen.title = TextOf(gui::FindNodeByLayoutId(root, kTitleNode)->descriptor->text);
          seen.help = TextOf(gui::FindNodeByLayoutId(root, kHelpNode)->descriptor->text);
          seen.list_type = list->descriptor->type_code;
          seen.list_question = list->descriptor->control != nullptr ? list->descriptor->control->question_id : 0;
          if (list->descriptor->behaviour.options) {
            const auto record = list->descriptor->behaviour.options(*list->descriptor);
            if (const auto* options = std::get_if<toolkit::OptionList>(&record)) {
              for (const auto& option : options->options) seen.lines.push_back(option.text);
            }
          }
          popup = seen;
        }
        return Press(kScanDown);
      },
      [] { return Type(u'\r'); },  // "DIMM B1"
      [&] {
        expect(!PopupShown() && ShownForm() == 10084, "the module form opens after the choice");
        module_texts = ShownTexts(Front().current_form_page);
        return Press(kScanEscape);
      },
      [&] {
        expect(ShownForm() == 10004 && FocusedQuestion() == kModulesQuestion, "back on the reference");
        return Type(u'\r');
      },
      [&] {
        expect(PopupShown(), "the list is up again");
        return Press(kScanEscape);
      },
      [&] {
        expect(!PopupShown() && ShownForm() == 10004, "a list left without a choice keeps Main");
        expect(FocusedQuestion() == kModulesQuestion, "the reference keeps the focus");
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(failures.empty()) << failures.front();
  ASSERT_TRUE(popup.has_value());
  EXPECT_EQ(popup->title, u"Modules");
  EXPECT_EQ(popup->help, u"Lists the modules");
  EXPECT_EQ(popup->list_type, gui::item_code::kValueCell);
  EXPECT_EQ(popup->list_question, kModulesQuestion);
  const std::vector<std::u16string> lines = {u"DIMM A1", u"DIMM B1", u"DIMM B2"};
  EXPECT_EQ(popup->lines, lines);
  const std::vector<Status> menus = {Status::kSuccess, Status::kUnsupported};
  EXPECT_EQ(ModuleDriver::menus, menus);
  EXPECT_NE(std::find(module_texts.begin(), module_texts.end(), u"DIMM B1"), module_texts.end());
}

// Once the driver's call is over, a list popup is nobody's: its title and help are the caller's own.
TEST(InteractiveReference, APopupOutsideTheCallbackBelongsToNoQuestion) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  std::optional<uint32_t> list_type;
  std::u16string title = u"?";
  ScriptedKeys keys({
      [&] {
        post::PostMenuItem entries[2] = {};
        entries[0].string_id = 71;
        entries[1].string_id = 72;
        uint16_t chosen = 0;
        (void)gui::ShowListPopup(nullptr, 0, 0, entries, &chosen);
        return Press(kScanEscape);
      },
      [&] {
        if (PopupShown()) {
          gui::ItemNode& root = *Front().shown_page;
          list_type = gui::FindNodeByLayoutId(root, kListNode)->descriptor->type_code;
          title = TextOf(gui::FindNodeByLayoutId(root, kTitleNode)->descriptor->text);
        }
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  ASSERT_TRUE(list_type.has_value());
  EXPECT_NE(*list_type, gui::item_code::kValueCell);
  EXPECT_EQ(title, u"");
}

}  // namespace
}  // namespace kova::test
