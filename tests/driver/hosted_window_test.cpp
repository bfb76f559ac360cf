// The hosted window in setup sessions on the test firmware: its frame around another module's window, following
// it; the pages that cover it stop it until another page shows; the frame's button and the edit boxes start and
// stop it; leaving setup lets the module go; inside the window the button events are the module's.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/dialogs/list_popup.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/page_return.h"
#include "gui/dialogs/password_page.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/front_page.h"
#include "gui/pages/last_modified.h"
#include "gui/session/hosted_window.h"
#include "gui/session/pointer_device.h"
#include "tests/driver/fake_overlay_window.h"
#include "tests/driver/gui_session_harness.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {
namespace {

// The Advanced Mode frame's button that shows and hides the window.
constexpr uint32_t kKeypadButton = 28686;

const gui::FrontEndState& Front() { return gui::GetFrontEnd(); }
std::optional<toolkit::KeyRecord> NoKey() { return std::nullopt; }

// What a step saw: the page shown, and whether the window was shown with it, in front of every page.
struct Seen {
  std::string page;
  bool shown = false;
  bool in_front = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.page << (seen.shown ? " shown" : " hidden") << (seen.in_front ? " in front" : "");
}

std::string ShownPageName() {
  const gui::ItemNode* page = Front().shown_page;
  if (page == nullptr) return "none";
  if (page == gui::AdvancedFrameRoot()) return "frame";
  if (page == gui::MessageBoxRoot()) return "message box";
  if (page == gui::PasswordRoot()) return "password page";
  if (page == gui::FrontPageRoot()) return "front page";
  if (page->descriptor && page->descriptor->behaviour.covers_hosted_window) return "list popup";
  return "other page";
}

Seen Look() { return {ShownPageName(), gui::HostedWindowShown(), gui::HostedWindowInFront()}; }

TEST(HostedWindow, TheFrameStandsAroundTheWindowAndFollowsItWhenItDrawsSomewhereElse) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  FakeOverlayWindow overlay;
  std::optional<gui::HostedFrameBounds> started, moved;
  ScriptedKeys keys({
      [&] {
        if (IsError(gui::HostedWindowToggle())) return Press(kScanEscape);
        // The border (2 pixels) and the title strip (a fifth of the window's height) around the window.
        started = gui::HostedWindowFrameBounds();
        overlay.MoveTo(200, 300);
        std::vector<efi::BltPixel> image(size_t{40} * 20, efi::BltPixel{0x10, 0x20, 0x30, 0});
        (void)gui::HostedWindowBlt(nullptr, image.data(), efi::BltOperation::kBufferToVideo, 0, 0, 300, 200, 40, 20, 0);
        moved = gui::HostedWindowFrameBounds();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(started, (gui::HostedFrameBounds{96, 44, 48, 30}));
  EXPECT_EQ(moved, (gui::HostedFrameBounds{296, 194, 48, 30}));
  // Leaving setup lets the module go: the window off, the module stopped, then its graphics output taken back.
  ASSERT_GE(overlay.calls().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(overlay.calls().end() - 3, overlay.calls().end()),
            (std::vector<std::string>{"deactivate", "stop", "unregister"}));
}

// The message box, the password page, the list popup and the front page cover the screen's middle, where the window
// stands: a running window stops while one of them shows and starts again with the next other page.
TEST(HostedWindow, ThePagesThatCoverItStopItUntilAnotherPageShows) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  FakeOverlayWindow overlay;
  std::vector<Seen> seen;
  const auto look = [&seen] { seen.push_back(Look()); };
  post::PostMenuItem entries[2] = {};
  entries[0].string_id = 71;
  entries[1].string_id = 73;
  uint16_t chosen = 0;
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        EXPECT_EQ(gui::HostedWindowToggle(), Status::kSuccess);
        look();
        return Press(kScanF1);  // the help, in the message box
      },
      [&] {
        look();
        return Press(kScanEscape);  // back to the frame
      },
      [&] {
        look();
        // From one covering page to another the window stays stopped.
        gui::ShowPageNode(gui::FrontPageRoot(), nullptr);
        look();
        gui::ShowPageNode(gui::MessageBoxRoot(), nullptr);
        look();
        gui::ReturnToSetupPage();
        look();
        // A page that covers nothing leaves the window running, in front of it.
        gui::ShowLastModified();
        look();
        gui::ReturnToSetupPage();
        // The popup runs the next step while it is open.
        (void)gui::ShowListPopup(nullptr, 120, 75, entries, &chosen);
        look();
        gui::OpenPasswordPage(*FirstPasswordQuestion());
        look();
        return Press(kScanEscape);  // leaves the password page
      },
      [&] {
        look();
        return Press(kScanEscape);  // leaves the list popup
      },
      [&] {
        look();
        return NoKey();
      },
  };
  RunSetupThenLeave(session, std::move(steps));
  const std::vector<Seen> expected = {
      {"frame", true, true},           {"message box", false, false}, {"frame", true, true},
      {"front page", false, false},    {"message box", false, false}, {"frame", true, true},
      {"other page", true, true},      {"list popup", false, false},  {"frame", true, true},
      {"password page", false, false}, {"frame", true, true},
  };
  EXPECT_EQ(seen, expected);
  // The module was told each time: on at the toggle, then off and on again around each covering spell.
  std::vector<std::string> switches;
  for (const std::string& call : overlay.calls()) {
    if (call == "activate" || call == "deactivate") switches.push_back(call);
  }
  const std::vector<std::string> expected_switches = {"activate",   "deactivate", "activate",
                                                      "deactivate", "activate",   "deactivate",
                                                      "activate",   "deactivate", "activate"};
  ASSERT_GE(switches.size(), expected_switches.size());
  EXPECT_EQ(std::vector<std::string>(switches.begin(), switches.begin() + expected_switches.size()), expected_switches);
}

// The frame's button starts and stops the window. An edit box shows it while it is edited and takes it away when it
// lets the focus go, but leaves one that the user opened.
TEST(HostedWindow, TheFramesButtonAndTheEditBoxesStartAndStopIt) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  FakeOverlayWindow overlay;
  std::vector<bool> shown;
  const auto look = [&shown] { shown.push_back(gui::HostedWindowShown()); };
  board::OverlayMode mode_while_edited = board::OverlayMode::kReleased;
  bool button_focused = false;
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        gui::ItemNode* button = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), kKeypadButton);
        if (button == nullptr || !button->view) return NoKey();
        toolkit::GetUiApp().SetKeyFocus(button->view.get());
        button_focused = gui::FocusedView() == button->view.get();
        return Type(u'\r');
      },
      [&] {
        look();
        return Type(u'\r');
      },
      [&] {
        look();
        gui::HostedWindowShowForEdit(3);
        mode_while_edited = overlay.mode();
        look();
        gui::HostedWindowDeactivate();
        look();
        return Type(u'\r');
      },
      [&] {
        look();
        gui::HostedWindowShowForEdit(1);
        gui::HostedWindowDeactivate();
        look();
        return Type(u'\r');
      },
      [&] {
        look();
        return NoKey();
      },
  };
  RunSetupThenLeave(session, std::move(steps));
  EXPECT_TRUE(button_focused);
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, true, false}));
  EXPECT_EQ(mode_while_edited, board::OverlayMode::kText);
  EXPECT_EQ(overlay.mode(), board::OverlayMode::kReleased) << "a field that lets the focus go releases the window";
}

// A window that a field showed, stopped by a covering page, is still the field's: it goes when the field lets the
// focus go, and the next field shows it again.
TEST(HostedWindow, AFieldsWindowStaysTheFieldsAcrossACoveringPage) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  FakeOverlayWindow overlay;
  std::vector<bool> shown;
  const auto look = [&shown] { shown.push_back(gui::HostedWindowShown()); };
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        gui::HostedWindowShowForEdit(1);
        look();
        gui::ShowPageNode(gui::MessageBoxRoot(), nullptr);
        look();
        gui::ReturnToSetupPage();
        look();
        gui::HostedWindowDeactivate();  // the field lets the focus go
        look();
        gui::HostedWindowShowForEdit(1);  // the next field
        look();
        gui::HostedWindowDeactivate();
        // A field that let the window go while it was stopped does not get it back.
        gui::HostedWindowShowForEdit(1);
        gui::ShowPageNode(gui::MessageBoxRoot(), nullptr);
        gui::HostedWindowDeactivate();
        gui::ReturnToSetupPage();
        look();
        return NoKey();
      },
  };
  RunSetupThenLeave(session, std::move(steps));
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false}));
}

// A pointer service whose position the test sets and whose button events wait in a queue until they are read.
struct QueuedPointer {
  efi::PointerServiceProtocol protocol = StillPointer();
  int32_t x = 0, y = 0;
  std::deque<efi::PointerStateCode> events;

  QueuedPointer() {
    current = this;
    protocol.get_position = Position;
    protocol.get_state = State;
  }
  static Status EFIAPI Position(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
    *x = current->x, *y = current->y, *buttons = 0;
    return Status::kSuccess;
  }
  static Status EFIAPI State(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
    std::deque<efi::PointerStateCode>& events = current->events;
    *code = events.empty() ? efi::PointerStateCode::kNone : events.front();
    if (!events.empty()) events.pop_front();
    return Status::kSuccess;
  }
  static inline QueuedPointer* current = nullptr;
};

// What setup read of the pointer, and how many button events were still waiting after it.
struct PointerRead {
  Status status;
  uint32_t x, y;
  bool left;
  size_t events_left;
  friend bool operator==(const PointerRead&, const PointerRead&) = default;
};
void PrintTo(const PointerRead& read, std::ostream* out) {
  *out << "{" << static_cast<uint64_t>(read.status) << " at " << read.x << "," << read.y << (read.left ? " left" : "")
       << ", " << read.events_left << " waiting}";
}

// A press and its release inside the window may come between two passes: setup leaves both to the module, which
// reads them in turn, and only moves its own pointer there. Outside, the events are setup's again.
TEST(HostedWindow, InsideTheWindowSetupMovesItsPointerAndLeavesTheButtonEventsToTheModule) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  FakeOverlayWindow overlay;
  std::vector<PointerRead> reads;
  ScriptedKeys keys({
      [&] {
        if (IsError(gui::HostedWindowToggle())) return Press(kScanEscape);
        QueuedPointer pointer;
        gui::CServicePointer device(&pointer.protocol, 1024, 768);
        const auto read = [&] {
          toolkit::PointerState state;
          const Status status = device.ReadState(state);
          reads.push_back({status, state.x, state.y, state.left, pointer.events.size()});
        };
        // The window stands at (100, 50), 40 by 20 pixels.
        pointer.x = 120, pointer.y = 60;
        pointer.events = {efi::PointerStateCode::kLeftButton, efi::PointerStateCode::kNone};
        read();
        read();
        pointer.x = 300, pointer.y = 300;
        read();
        read();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(reads, (std::vector<PointerRead>{{Status::kSuccess, 120, 60, false, 2},
                                             {Status::kNotReady, 0, 0, false, 2},
                                             {Status::kSuccess, 300, 300, true, 1},
                                             {Status::kSuccess, 300, 300, false, 0}}));
}

TEST(HostedWindow, WithoutAModuleTheFrameHasNoKeypadButton) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  bool has_button = true;
  Status toggled = Status::kSuccess;
  ScriptedKeys keys({
      [&] {
        has_button = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), kKeypadButton) != nullptr;
        toggled = gui::HostedWindowToggle();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_FALSE(has_button);
  EXPECT_EQ(toggled, Status::kNotFound);
}

}  // namespace
}  // namespace kova::test
