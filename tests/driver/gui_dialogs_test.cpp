// The graphical setup's dialogs in whole sessions on the test firmware: F10's summary lists every change and its
// Ok saves, logs and resets (or, when the forms refuse the save, changes nothing and stays); F1 shows the help;
// leaving Advanced Mode discards; a box opened inside another leaves the outer one running; the password page's
// rules; the hosted window keeps another module's drawing inside its window.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/passwords.h"
#include "engine/store/store_seams.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/list_popup.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/password_page.h"
#include "gui/dialogs/progress_box.h"
#include "gui/forms/form_pages.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/last_modified.h"
#include "gui/session/hosted_window.h"
#include "platform/efi/simple_text_output.h"
#include "tests/driver/fake_overlay_window.h"
#include "tests/driver/gui_session_harness.h"
#include "toolkit/controls/edit_box.h"

namespace kova::test {
namespace {

// Plays whole setup sessions from scripted steps: the session's loop asks for a key, a step looks
// around or calls a dialog, and hands back a key or nothing. A dialog that waits runs a loop of
// its own, which takes the next steps of the same script, so the code after such a call runs later
// than steps listed below it. What the steps see goes into locals that are checked after SendForm
// has returned. Each session starts from the same stored Setup variable, so an edit can be told
// from the stored value at a known offset, in the engine's cache or in NVRAM.
std::vector<uint8_t> StoredSetup() {
  std::vector<uint8_t> stored(459, 0);
  stored[120] = 1;   // fan mode "Balanced"
  stored[121] = 40;  // ratio
  return stored;
}

// Reads the engine's cache and not the stored variable, so an edit shows here before it is saved.
// The status is dropped: a failed read gives 0, which is neither the stored fan mode (1) nor the
// edited one (2), so the checks on byte 120 would still fail.
uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  (void)engine::CacheGetBytes(engine::variable_index::kSetup, offset, MutableByteView(&value, 1));
  return value;
}

const gui::FrontEndState& Front() { return gui::GetFrontEnd(); }

// The lines of the list on a page (the summary's or the viewer's).
std::vector<std::u16string> ListLines(gui::ItemNode* page) {
  std::vector<std::u16string> lines;
  // No page gives no lines, so a summary that did not open fails the check on the count instead of
  // being dereferenced.
  if (page == nullptr) return lines;
  gui::ForEachNode(*page, [&](gui::ItemNode& node) {
    if (node.descriptor && node.descriptor->behaviour.options && node.class_id == 1004) {
      const auto record = node.descriptor->behaviour.options(*node.descriptor);
      // The callback can answer with other kinds of options, and those are passed over. The record
      // is kept in a local because the list pointer points into it.
      if (const auto* list = std::get_if<toolkit::OptionList>(&record)) {
        for (const auto& option : list->options) lines.push_back(option.text);
      }
    }
  });
  return lines;
}

// Two edits on two forms feed one summary: '+' moves the fan mode from 1 to 2, and "25" followed
// by Enter sets the voltage, byte 123, from 0 to 25.
TEST(GraphicalSetupDialogs, TheSummaryListsTheChangesAndItsOkLogsSavesAndResets) {
  GuiSession session(StoredSetup());
  gui::ResetSetupEntrySnapshot();
  (void)session.firmware().variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  std::vector<std::u16string> lines;
  bool summary_shown = false;
  std::optional<Bytes> stored_before_ok;
  ScriptedKeys keys({
      [] { return Type(u'+'); },         // the fan mode's next option
      [] { return Press(kScanRight); },  // Tuning's form, on its voltage
      [] { return Type(u'2'); },
      [] { return Type(u'5'); },
      [] { return Type(u'\r'); },
      [] { return Press(kScanF10); },
      [&] {
        summary_shown = Front().shown_page != nullptr && Front().shown_page != Front().setup_page;
        lines = ListLines(Front().shown_page);
        auto setup = session.firmware().variables().Read(u"Setup", kSetupGuid);
        // The variable is copied while the summary still waits, since the Enter returned by this
        // step makes Ok overwrite it. After the session only the new value could be read.
        if (setup) stored_before_ok = Bytes(setup->begin(), setup->end());
        return Type(u'\r');  // Ok
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(summary_shown);
  ASSERT_EQ(lines.size(), 2u) << std::string(lines[0].begin(), lines[0].end());
  EXPECT_EQ(lines[0], u"Fan mode [Balanced]->[Turbo]");
  EXPECT_EQ(lines[1], u"Voltage [0]->[25]");
  ASSERT_TRUE(stored_before_ok);
  EXPECT_EQ((*stored_before_ok)[120], 1) << "nothing reached NVRAM before Ok";
  // Read afresh after the session: byte 120 was 1 in the copy taken before Ok and must be 2 now.
  const auto setup = session.firmware().variables().Read(u"Setup", kSetupGuid);
  ASSERT_TRUE(setup);
  EXPECT_EQ((*setup)[120], 2) << "Ok saved the settings";
  EXPECT_EQ((*setup)[123], 25);
  EXPECT_EQ(session.firmware().TakeResets().size(), 1u) << "and reset the machine";
  const auto log = session.firmware().variables().Read(u"BiosEventLog", gui::kEventLogGuid);
  ASSERT_TRUE(log);
  const auto logged = gui::SplitLogLines(*log);
  // The log was removed before the session, so these three lines come from one save: the time
  // stamp, then one line for each change, in the order and wording of the summary.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].front(), u'[') << "the time stamp first";
  EXPECT_EQ(logged[0].size(), 21u);
  EXPECT_EQ(logged[1], lines[0]);
  EXPECT_EQ(logged[2], lines[1]);
}

TEST(GraphicalSetupDialogs, ARefusedSaveStaysInSetupWithoutLogOrReset) {
  GuiSession session(StoredSetup());
  gui::ResetSetupEntrySnapshot();
  (void)session.firmware().variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  const engine::StoreSeams seams = engine::GetStoreSeams();
  // A copy of the current hooks with one replaced, so that everything but the answer to a save
  // goes on working as before.
  engine::StoreSeams refusing = seams;
  refusing.save_refused = [] { return true; };
  bool back_on_frame = false;
  uint8_t cached_after = 0;
  ScriptedKeys keys({
      [] { return Type(u'+'); },
      [] { return Press(kScanF10); },
      [&] {
        // The refusal is installed only now, with the summary already open, so the edit and F10
        // before it run with the usual hooks. It has to be in place before the Enter is returned,
        // because that key starts the save.
        engine::SetStoreSeams(refusing);
        return Type(u'\r');
      },
      [&] {
        engine::SetStoreSeams(seams);
        back_on_frame = Front().shown_page == Front().setup_page;
        // Taken while setup still runs: the cache must hold the edited 2 although the variable,
        // checked at the end, still holds 1.
        cached_after = CachedSetupByte(120);
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  // Put back a second time in case the session ended before the step that restores them. The hooks
  // are not part of the session, so a refusing one left behind would reach later tests.
  engine::SetStoreSeams(seams);
  EXPECT_TRUE(back_on_frame);
  EXPECT_EQ(cached_after, 2) << "the edit is still there";
  EXPECT_FALSE(session.firmware().variables().Read(u"BiosEventLog", gui::kEventLogGuid)) << "no log";
  EXPECT_TRUE(session.firmware().resets().empty()) << "no reset";
  EXPECT_EQ((*session.firmware().variables().Read(u"Setup", kSetupGuid))[120], 1);
}

TEST(GraphicalSetupDialogs, HelpShowsAndLeavingAdvancedModeDiscards) {
  GuiSession session(StoredSetup());
  gui::DialogCode help_code = gui::DialogCode::kNone;
  bool help_shown = false;
  uint8_t changed = 0;
  ScriptedKeys keys({
      [] { return Press(kScanF1); },
      [&] {
        help_shown = Front().shown_page == gui::MessageBoxRoot();
        help_code = gui::MessageBoxCode();
        return Type(u'\r');
      },
      [] { return Type(u'+'); },
      [&] {
        changed = CachedSetupByte(120);
        // The question is raised by a call and not by a key, so this step has no key of its own to
        // give. The Enter of the next step answers it.
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: discard and leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "leaving ended the session";
  EXPECT_TRUE(help_shown);
  EXPECT_EQ(help_code, gui::DialogCode::kNotice);
  EXPECT_EQ(changed, 2);
  // The same byte was 2 when the step above read it. Back at the stored 1, it shows that leaving
  // dropped the edit from the cache too and did not merely skip the save.
  EXPECT_EQ(CachedSetupByte(120), 1) << "the change was discarded";
  EXPECT_TRUE(session.firmware().resets().empty());
}

TEST(GraphicalSetupDialogs, ABoxInsideABoxLeavesTheOuterOneRunning) {
  GuiSession session(StoredSetup());
  // 0 is the answer of the first button, so both start at 0xFF: a box that never ran cannot pass
  // for one that was answered.
  uint8_t outer = 0xFF, inner = 0xFF;
  gui::ItemNode* outer_page = nullptr;
  bool outer_shown_again = false;
  ScriptedKeys keys({
      [&] {
        // This call returns only when the outer box is answered. Its loop plays the second step,
        // which opens the inner box, whose loop in turn plays the third step. That Enter closes
        // the inner box, the second step goes on and returns the Enter for the outer one, and only
        // then does this step continue with its ESC.
        outer = gui::ShowMessageBox(gui::message_text::kSaveValues, gui::MessageBoxType::kYesNo);
        return Press(kScanEscape);
      },
      [&] {
        outer_page = Front().shown_page;
        inner = gui::ShowMessageBox(gui::message_text::kNoFile, gui::MessageBoxType::kOk);
        // The one moment at which this can be seen: the inner box is closed and the outer one has
        // not yet received its Enter.
        outer_shown_again = Front().shown_page == outer_page && Front().modal_popup;
        return Type(u'\r');  // Yes on the outer box
      },
      [] { return Type(u'\r'); },  // Ok on the inner box
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(outer_shown_again) << "the outer box is shown again, still running";
  EXPECT_EQ(outer, 0) << "answered by its own Yes, not by the inner Ok";
}

TEST(GraphicalSetupDialogs, PasswordRulesFollowTheStoredValue) {
  GuiSession session(StoredSetup());
  using R = gui::PasswordResult;
  struct Case {
    const char16_t* current;
    const char16_t* fresh;
    const char16_t* confirm;
    R result;
    const char16_t* works_after;  // a password that matches afterwards
  };
  // The order counts, since each case meets the password that the cases before it left. A
  // confirmation that differs and a text of two characters are refused, then "abc" is stored and
  // matches as "ABC", so letter case does not matter. With the right current password and an empty
  // new one the result is kClear, yet "abc" still matches afterwards: the check reports the wish
  // to clear and leaves the stored value alone. The last case relies on that when it gives "abc"
  // as the current password.
  const Case cases[] = {
      {u"", u"abc", u"abd", R::kInvalid, nullptr},
      {u"", u"ab", u"ab", R::kInvalid, nullptr},
      {u"", u"abc", u"abc", R::kStored, u"ABC"},
      // Installed now: it cannot be replaced without the current one, nor with a wrong one.
      {u"", u"xyz", u"xyz", R::kInvalid, u"abc"},
      {u"abd", u"xyz", u"xyz", R::kWrongCurrent, u"abc"},
      {u"ABC", u"", u"", R::kClear, u"abc"},
      {u"abc", u"new1", u"new1", R::kStored, u"NEW1"},
  };
  std::vector<std::string> failures;
  bool texts_wiped = true;
  ScriptedKeys keys({
      [&] {
        const engine::ControlRecord* question = FirstPasswordQuestion();
        if (question == nullptr) {
          failures.push_back("no password question");
          return Press(kScanEscape);
        }
        for (const Case& c : cases) {
          // Built anew for each case because the check empties the texts it is given. The table
          // keeps its own.
          gui::PasswordEntry entry{c.current, c.fresh, c.confirm};
          const R result = gui::ValidatePasswordInput(*question, entry);
          // Once false this stays false, so a single text left over in any case is enough to fail
          // the test.
          texts_wiped &= entry.current.empty() && entry.fresh.empty() && entry.confirm.empty();
          const std::u16string fresh(c.fresh);
          if (result != c.result) failures.push_back("result for new " + std::string(fresh.begin(), fresh.end()));
          // The first two cases have nullptr here: nothing is installed yet, so there is no
          // password to try.
          if (c.works_after != nullptr && !engine::PasswordMatchesStored(*question, c.works_after)) {
            failures.push_back("stored after new " + std::string(fresh.begin(), fresh.end()));
          }
        }
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  // The message is evaluated only when the check fails, and then the list has a first entry.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(texts_wiped) << "every typed text is overwritten";
}

// The password page's field that has the focus; none when the focus is elsewhere.
toolkit::CEditBox* FocusedPasswordField() {
  toolkit::CEditBox* field = nullptr;
  if (gui::ItemNode* page = gui::PasswordRoot()) {
    const toolkit::CView* focused = gui::FocusedView();
    gui::ForEachNode(*page, [&](gui::ItemNode& node) {
      // A null focus is ruled out first so that it cannot match a node without a view. The cast
      // below relies on the class id: 1006 is the class of the edit boxes here.
      if (focused != nullptr && node.view.Is(focused) && node.class_id == 1006 && node.control) {
        field = static_cast<toolkit::CEditBox*>(node.control.get());
      }
    });
  }
  return field;
}

// No focused field gives nullopt and an empty field gives an empty text, so losing the focus
// cannot be mistaken for having deleted everything.
std::optional<std::u16string> FocusedPasswordText() {
  const toolkit::CEditBox* field = FocusedPasswordField();
  return field != nullptr ? std::optional(field->edit_text()) : std::nullopt;
}

TEST(GraphicalSetupDialogs, KeysTypedOnAPasswordRowGoToTheFocusedFieldOfItsPage) {
  GuiSession session(StoredSetup());
  bool row_focused = false, page_shown = false;
  int32_t text_inset = -1;
  std::vector<std::optional<std::u16string>> texts;
  // Notes the text before the given key is delivered, so each entry shows the effect of the keys
  // of earlier steps and not of the one returned with it.
  const auto note = [&](std::optional<toolkit::KeyRecord> next) {
    texts.push_back(FocusedPasswordText());
    return next;
  };
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        const engine::ControlRecord* question = FirstPasswordQuestion();
        // The row has to exist on the form shown before it can take the focus, so the question's
        // own page is opened first. If that fails, row_focused stays false and the test fails.
        if (question == nullptr || !gui::OpenFormPage(question->page_id)) return Press(kScanEscape);
        gui::ForEachNode(*Front().current_form_page, [&](gui::ItemNode& node) {
          if (row_focused || !node.descriptor || node.descriptor->control != question || !node.view ||
              node.descriptor->type_code != gui::item_code::kPromptCell) {
            return;
          }
          toolkit::GetUiApp().SetKeyFocus(node.view.get());
          // Set from where the focus really is, not from having asked for it: a cell that did not
          // take it is passed over and the next match is tried.
          row_focused = gui::FocusedView() == node.view.get();
        });
        // This one key does two things: it opens the password page from the row, and it becomes
        // the first character of the field.
        return Type(u'x');
      },
      [&] {
        page_shown = Front().shown_page != nullptr && Front().shown_page == gui::PasswordRoot();
        if (const toolkit::CEditBox* field = FocusedPasswordField(); field != nullptr && field->text_view()) {
          // Keeps its -1 when there is no focused field or no text view, and then fails the check
          // for at least 4.
          text_inset = field->text_view()->GetX();
        }
        return note(Type(u'y'));
      },
      [&] { return note(Type(u' ')); },  // no space in a password
      [&] { return note(Type(u'\b')); },
      [&] { return note(Type(u'\u00e9')); },  // not printable ASCII: refused
      [&] { return note(Press(kScanEscape)); },
      [] { return Press(kScanEscape); },
      [] { return Press(kScanEscape); },
      [] { return Press(kScanEscape); },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(row_focused);
  EXPECT_TRUE(page_shown) << "a character on the row opens the password page";
  // What is typed stands inside the field, clear of its outline, as in a form's field.
  EXPECT_GE(text_inset, 4);
  // One entry for each noted step: x came from the row, y was added, the space changed nothing,
  // the backspace removed y, and the accented letter was refused.
  const std::vector<std::optional<std::u16string>> expected = {u"x", u"xy", u"xy", u"x", u"x"};
  EXPECT_EQ(texts, expected);
}

TEST(GraphicalSetupDialogs, TheListPopupChoosesAmongTheSelectableEntriesOnly) {
  GuiSession session(StoredSetup());
  const auto entry = [](uint16_t id, uint8_t state) {
    post::PostMenuItem item{};
    item.string_id = id;
    item.state = static_cast<post::PostMenuItemState>(state);
    return item;
  };
  // Entry 1 has no text and entry 2 is shown after the others: the second line is the entry at position 3.
  const post::PostMenuItem entries[] = {entry(71, 0), entry(1, 0), entry(72, 2), entry(73, 0)};
  // States 2 and 3 both count as not selectable, so this list has nothing to choose.
  const post::PostMenuItem none[] = {entry(71, 2), entry(72, 3)};
  Status chosen_status = Status::kSuccess, ok_status = Status::kSuccess, none_status = Status::kSuccess;
  uint16_t chosen = 0xFFFF, unchanged = 0xFFFF, none_index = 0xFFFF;
  bool no_file_shown = false;
  ScriptedKeys keys({
      [&] {
        // Returns only when an entry is chosen or the popup is closed, so the next two steps are
        // played inside it.
        chosen_status = gui::ShowListPopup(nullptr, 120, 75, entries, &chosen);
        // Handed over after the popup has closed, so it goes to the page below. The Down that
        // moves the list is the one in the next step.
        return Press(kScanDown);
      },
      [] { return Press(kScanDown); },  // the second line
      [] { return Type(u'\r'); },       // chosen
      [&] {
        ok_status = gui::ShowListPopup(nullptr, 120, 75, entries, &unchanged);
        // With nothing to choose the call comes back without waiting and leaves the "No Valid
        // File" box up. That is why the next statement can look at the box, and why the Enter
        // returned by this step answers it.
        none_status = gui::ShowListPopup(nullptr, 120, 75, none, &none_index);
        no_file_shown =
            Front().shown_page == gui::MessageBoxRoot() && gui::MessageBoxCode() == gui::DialogCode::kNoFile;
        return Type(u'\r');  // Ok on the "No Valid File" box
      },
      [] { return Press(kScanEscape); },  // leaves the second popup, run from inside the step before
      [] { return Press(kScanEscape); },  // and setup
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(chosen_status, Status::kSuccess);
  // The index counts positions in the array passed in, hidden entries included, and not the lines
  // shown.
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(none_status, Status::kUnsupported);
  EXPECT_EQ(none_index, 0);
  EXPECT_TRUE(no_file_shown);
  EXPECT_EQ(ok_status, Status::kUnsupported) << "closed without an entry chosen";
}

TEST(GraphicalSetupDialogs, TheProgressBoxLeavesNoDialogMarkedRunning) {
  GuiSession session(StoredSetup());
  struct Call {
    uint8_t action;
    bool has_out;
    Status status;
  };
  // The order is that of one box's life: 1 opens, 2 updates, 3 closes. Before it come an update
  // without an output, which is refused, and the action 7, which is none of these and still
  // succeeds.
  const Call calls[] = {{2, false, Status::kUnsupported},
                        {7, true, Status::kSuccess},
                        {1, true, Status::kSuccess},
                        {2, true, Status::kSuccess},
                        {3, true, Status::kSuccess}};
  std::vector<std::string> failures;
  bool shown_while_open = false;
  ScriptedKeys keys({
      [&] {
        for (const Call& c : calls) {
          const Status status = gui::ShowProgressBoxSlot(c.action, u"Title", u"Text", 42, c.has_out);
          if (status != c.status) failures.push_back("status of action " + std::to_string(c.action));
          // Asked after every call and not just at the end, because the slot must hand control
          // back without a running dialog even while the box is still on the screen.
          if (Front().modal_popup) failures.push_back("still modal after action " + std::to_string(c.action));
          // Only the accepted update is sampled: the box is open then, and the close that follows
          // takes it away.
          if (c.action == 2 && c.has_out) shown_while_open = gui::ProgressBoxShown();
        }
        if (gui::ProgressBoxShown()) failures.push_back("shown after close");
        if (Front().shown_page != Front().setup_page) failures.push_back("the setup page is not back");
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(shown_while_open);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(GraphicalSetupDialogs, TheProgressBoxWaitsUntilClosedFromInsideAndTheSlotRunsOnePass) {
  GuiSession session(StoredSetup());
  std::vector<std::string> order;
  std::vector<std::string> failures;
  const auto expect = [&](bool condition, const std::string& what) {
    if (!condition) failures.push_back(what);
  };
  ScriptedKeys keys({
      [&] {
        // The POST front end's box: one pass, then back to its caller; without a console it is not ready.
        expect(gui::ShowProgressBoxSlot(1, u"Title", u"Text", 0, true) == Status::kSuccess, "slot open");
        expect(gui::ProgressBoxShown() && !gui::ProgressBoxWaiting() && !toolkit::ModalSinglePass, "slot returned");
        efi::SystemTable* system = session.firmware().system_table();
        efi::SimpleTextOutputProtocol* console = system->con_out;
        // The console is missing for just this one call. It is put back before the waiting update
        // below, whose loop runs the session on.
        system->con_out = nullptr;
        expect(gui::ShowProgressBoxSlot(2, u"Title", u"Text", 10, true) == Status::kNotReady, "no console");
        system->con_out = console;
        // Called directly, an update waits in the box until a close made from inside its loop.
        expect(gui::ShowProgressBox(2, u"Title", u"Text", 20, true) == Status::kSuccess, "waiting update");
        order.push_back("returned");
        expect(!gui::ProgressBoxShown() && !Front().modal_popup, "closed and not modal");
        expect(Front().shown_page == Front().setup_page, "the setup page is back");
        return Press(kScanEscape);
      },
      [&] {
        expect(gui::ProgressBoxWaiting() && Front().modal_popup, "the box waits");
        // An update from inside only redraws; the waiting call goes on.
        expect(gui::ShowProgressBox(2, u"Title", u"Text", 150, true) == Status::kSuccess, "inner update");
        order.push_back("updated");
        return std::nullopt;
      },
      [&] {
        expect(gui::ProgressBoxWaiting(), "still waiting");
        order.push_back("closing");
        // Closing from inside ends the loop of the waiting update. This call itself returns at
        // once, and the first step then continues after its own call.
        expect(gui::ShowProgressBox(3, u"", u"", 0, true) == Status::kSuccess, "close");
        return std::nullopt;
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(failures.empty()) << failures.front();
  const std::vector<std::string> expected = {"updated", "closing", "returned"};
  EXPECT_EQ(order, expected);
}

TEST(GraphicalSetupDialogs, TheHostedWindowKeepsAnotherModulesBltInsideItsWindow) {
  GuiSession session(StoredSetup());
  FakeOverlayWindow overlay;
  std::vector<efi::BltPixel> window;
  // Both start at the opposite of what is expected, so a step that gives up early cannot pass.
  bool hit_edge = true, hit_inside = false;
  ScriptedKeys keys({
      [&] {
        if (IsError(gui::HostedWindowToggle())) return Press(kScanEscape);
        // A 30 x 30 rectangle from (130, 40): it overhangs the window's right and top edges. It is taken from
        // (2, 1) of a buffer whose rows are 64 pixels apart.
        std::vector<efi::BltPixel> buffer(size_t{64} * 40);
        // Blue holds the low byte of the pixel's index, which ties a copied pixel to its place in
        // the buffer, and green 0x80 marks every pixel that was drawn.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = {static_cast<uint8_t>(i), 0x80, 0, 0};
        (void)gui::HostedWindowBlt(nullptr, buffer.data(), efi::BltOperation::kBufferToVideo, 2, 1, 130, 40, 30, 30,
                                   64 * sizeof(efi::BltPixel));
        uint32_t w = 0, h = 0;
        const efi::BltPixel* pixels = gui::HostedWindowPixels(w, h);
        // Copied out here because the window is stopped before this step ends, while the checks
        // run after the session.
        if (pixels != nullptr) window.assign(pixels, pixels + size_t{w} * h);
        hit_edge = gui::HostedWindowHitTest(100, 60);
        hit_inside = gui::HostedWindowHitTest(101, 51);
        gui::HostedWindowStop();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  // The window is 40 by 20 pixels. It is empty when the window could not be opened, and the
  // assertion then stops the test before the pixels are indexed.
  ASSERT_EQ(window.size(), 40u * 20u);
  // Window pixel (30, 0) is screen (130, 50): buffer row 1 + 10, column 2.
  EXPECT_EQ(window[0 * 40 + 30].blue, static_cast<uint8_t>(11 * 64 + 2));
  // Window pixel (39, 5) is screen (139, 55): 15 rows below and 9 columns right of the rectangle's
  // corner, so buffer row 1 + 15 and column 2 + 9. The index 1035 leaves 11 in a byte.
  EXPECT_EQ(window[5 * 40 + 39].blue, static_cast<uint8_t>(16 * 64 + 11));
  // Screen column 129, one short of the rectangle's left edge at 130. A copy shifted by one pixel
  // would have left 0x80 here.
  EXPECT_EQ(window[5 * 40 + 29].green, 0) << "left of the rectangle nothing changed";
  EXPECT_FALSE(hit_edge) << "the left edge is outside";
  EXPECT_TRUE(hit_inside);
}

}  // namespace
}  // namespace kova::test
