#pragma once
// A text-mode setup front end on the engine's objects: the application holds one page object for each engine page,
// the function-key bindings and the click regions; a page divides the screen into six frames (title bar, menu bar,
// question list, help, key legend, footer); a frame holds the controls of its area, lays them out, scrolls them and
// moves the focus, and turns what they report into cache writes and page changes.
//
// Nothing in the driver creates the application: setup runs graphically. A board that wants a text front end
// creates one, sets it as the running application, and runs its own loop: draw the current page, read an action
// from the shared reader, hand it to Dispatch, and act on the exit result.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "engine/tables/page_history.h"
#include "engine/text/action_reader.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

class SetupApp;
class SetupPage;

namespace frame_kind {
inline constexpr uint32_t kQuestions = 0;
inline constexpr uint32_t kTitle = 1;
inline constexpr uint32_t kHelp = 2;
inline constexpr uint32_t kLegend = 3;
inline constexpr uint32_t kMenu = 4;
inline constexpr uint32_t kFooter = 5;
}  // namespace frame_kind

// One area of the page, as the layout table for the screen size gives it.
struct TextFrameLayout {
  uint32_t kind;
  uint8_t visible;
  uint8_t scroll_bar;
  uint8_t width;
  uint8_t height;
  uint8_t top;
  uint8_t left;
  uint8_t foreground;
  uint8_t background;
};
// The six rows for the screen in use (100 x 31 or 80 x 24).
std::span<const TextFrameLayout> TextFrameTable();

inline constexpr uint32_t kNoFocus = 0xFFFFFFFF;

class SetupFrame : public EngineObject {
 public:
  SetupFrame(SetupApp& app, uint32_t page_id) : app_(app), page_id_(page_id) {}
  Status Init(const TextFrameLayout& layout);
  Status Draw() override;
  Status OnAction(ActionReader& action) override;

  Status AddControl(const ControlRecord& record);
  Status FocusControl(size_t index);
  // Builds the frame's controls by its kind: the page's questions, the text of a text frame, or the menu bar.
  // EFI_INVALID_PARAMETER for a kind that no frame has.
  Status InitFrameControls(const PageRecord& page);
  Status FillFrame(const PageRecord& page);
  Status AddFrameSubtitle(uint32_t kind);
  // Adds a label of the engine's own strings for the statement; the first one that takes the focus gets it, and
  // `focus_taken` tells that it happened.
  Status AddLabelControl(const uint8_t* statement, bool& focus_taken);
  Status PageUp();
  Status PageDown();
  Status MoveFocus(bool up);
  // Puts the window at the top with the focus on its first control that takes it.
  void FocusFirst();
  // Focuses the control of the question and brings it into the window.
  Status FocusQuestion(uint16_t question_id);

  const TextFrameLayout& layout() const { return layout_; }
  uint32_t kind() const { return layout_.kind; }
  size_t control_count() const { return controls_.size(); }
  EngineControl* control(size_t index) const { return index < controls_.size() ? controls_[index].get() : nullptr; }
  EngineControl* focused() const { return control(focused_); }
  uint32_t focused_index() const { return focused_; }
  uint32_t first_visible() const { return first_; }
  uint32_t last_visible() const { return last_; }
  uint32_t skipped() const { return skipped_; }
  bool scroll_bar_shown() const { return layout_.scroll_bar != 0; }
  // The subtitle of a text frame and the string it shows.
  void SetText(HiiHandleValue handle, uint16_t string_id);

 private:
  FrameGeometry geometry() const;
  std::vector<EngineControl*> pointers() const;
  bool Offer(size_t index);
  // The window ending at `last` (or starting at `first`), its other edge found by heights.
  void WindowEndingAt(size_t last);
  void WindowStartingAt(size_t first);
  std::optional<size_t> NextShown(size_t from, bool up) const;
  void DropFocusOutsideWindow();
  void DrawScrollBar();
  void HandleNotice(EngineControl& control, ControlNotice* notice);

  SetupApp& app_;
  uint32_t page_id_;
  TextFrameLayout layout_{};
  uint32_t skipped_ = 0;
  uint32_t focused_ = kNoFocus;
  std::vector<std::unique_ptr<EngineControl>> controls_;
  std::vector<std::unique_ptr<ControlNotice>> notices_;
  std::u16string blank_line_;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  // The statement that a text frame's subtitle shows: a SUBTITLE whose prompt names the text.
  std::array<uint8_t, 7> subtitle_opcode_{};
  HiiHandleValue text_handle_ = 0;
};

class SetupPage : public EngineObject {
 public:
  explicit SetupPage(SetupApp& app) : app_(app) {}
  Status Init(const PageRecord& record);
  Status Draw() override;
  Status OnAction(ActionReader& action) override;

  const PageRecord& record() const { return record_; }
  uint16_t page_id() const { return record_.page_id; }
  PageKey key() const { return {record_.hii_handle, record_.page_id}; }
  SetupFrame* frame(uint32_t kind) const;
  SetupFrame* questions() const { return frame(frame_kind::kQuestions); }
  void SetFrameText(uint32_t kind, HiiHandleValue handle, uint16_t string_id);
  void UpdateHelpText();
  // Leaves the page as escape does; EFI_UNSUPPORTED when the page stays.
  Status GoBack();

 private:
  SetupApp& app_;
  PageRecord record_;
  std::vector<std::unique_ptr<SetupFrame>> frames_;
};

// What the text front end needs of the boot manager, the disk security and the front end's tables; each may be left
// out, and what needs it is then skipped.
struct TextFunctionKey {
  KeyBindingRow key;
  void (*handler)(SetupApp& app);
};
struct TextAppSeams {
  std::span<const TextFunctionKey> (*function_keys)() = nullptr;
  // A password question of the disk-security variable asks the selected drive, not the cache: with no text whether
  // the drive has that password, with a text whether it is the drive's. Success means yes.
  Status (*disk_password_control)(const ControlRecord& control, std::optional<std::u16string_view> typed) = nullptr;
  Status (*disk_password_changed)(const ControlRecord& control, std::u16string_view password) = nullptr;
  void (*refresh_disk_security)() = nullptr;
  // The new option number of a legacy device-order question after plus (up) or minus.
  Result<uint16_t> (*move_bbs_priority)(const ControlRecord& control, bool up) = nullptr;
  // The boot manager's handling of a reference after its driver was told (boot override, action table, legacy
  // group, file launch); true when the page must be drawn again.
  bool (*special_control)(const ControlRecord& control) = nullptr;
};
const TextAppSeams& GetTextAppSeams();
void SetTextAppSeams(const TextAppSeams& seams);

enum class ExitResult : uint8_t { kNone = 0, kSaved = 1, kDiscarded = 2, kReset = 3 };
enum class Navigation : uint32_t { kNone = 0, kMenuChange = 1, kJump = 2 };

class SetupApp : public EngineObject {
 public:
  SetupApp() = default;
  ~SetupApp() override;
  // Creates the reader (the shared one while the application lives), a page object for each page of the current
  // page list, the function-key bindings and the click regions.
  Status Init();
  Status OnAction(ActionReader& action) override;
  // The current page first, then the application.
  Status Dispatch(ActionReader& action);

  Status AddPage(const PageRecord& record);
  SetupPage* current_page() const { return page(current_); }
  SetupPage* page(size_t index) const { return index < pages_.size() ? pages_[index].get() : nullptr; }
  size_t page_count() const { return pages_.size(); }
  uint32_t current_page_index() const { return current_; }
  void SetCurrentPage(uint32_t index);
  ActionReader* reader() const { return SharedActionReader(); }
  PageHistory& history() { return *history_; }
  std::vector<PageKey> PageKeys() const;
  // Builds every page again from the current page list (after the forms changed).
  Status RebuildPages();
  // Forgets the way back (a menu-bar change starts afresh).
  void ResetHistory();

  bool redraw = true;
  ExitResult exit_result = ExitResult::kNone;
  Navigation navigation = Navigation::kNone;

  // The key legend's escape entry: leaves the current page like the escape key, and on a top-level page asks
  // whether to quit without saving.
  void ExitCurrentPage();

  // Notify routines of the controls.
  void OnSubmenuChosen(SetupFrame& frame, EngineControl& control, const ControlNotice& notice);
  void OnMenuChosen(const ControlNotice& notice);
  void OnControlValueChanged(EngineControl& control, const ControlNotice& notice);
  void OnPasswordValueChanged(EngineControl& control, const ControlNotice& notice);
  // One of the fixed entries of the exit page.
  void OnExitEntry(EngineControl& control);

  // Handlers of the click regions. A click in the question list that stands for escape, and that no page took,
  // leaves setup without saving; a click on the key legend runs the command of its line (general help, discard,
  // optimized defaults, save and exit, leave the page).
  void OnMainAreaClick();
  void OnLegendClick(const ClickRegion& region);

 private:
  // The action that the application offers its regions now.
  ActionReader* offered_ = nullptr;
  uint32_t current_ = 0;
  std::vector<std::unique_ptr<SetupPage>> pages_;
  std::vector<std::unique_ptr<KeyBinding>> bindings_;
  std::vector<std::unique_ptr<ClickRegion>> regions_;
  std::unique_ptr<PageHistory> history_;
  bool owns_reader_ = false;
};

// The running text front end; null while none runs (always in the driver itself).
SetupApp* GetSetupApp();
void SetSetupApp(SetupApp* app);
// After the settings changed under the running front end: it draws again, and after a discard or loaded defaults
// (not after a new language) the focused question of its list stops an edit of the old value.
void RefreshSetupApp(bool language);
// The engine's clean-up lets the running front end go: one that a nested power-on flow runs inside only forgets
// its exit result; any other stops being the running one (its creator owns it and ends its loop).
void ReleaseSetupApp(bool nested_flow);

// The control of the current question list with that type, handle and question id; null when there is none.
EngineControl* FindControlState(uint16_t control_type, HiiHandleValue handle, uint16_t question_id);
// Whether a frame of the page has its focused control in the middle of an edit.
bool PageHasPendingChanges(const SetupPage& page);

// The class that draws a control type; null for none.
std::unique_ptr<EngineControl> CreateTextControl(uint16_t control_type, std::optional<NoticeKind>* notice);

}  // namespace kova::engine
