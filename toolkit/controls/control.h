#pragma once
// The two base classes of every control and container. CControlElement owns a view with a rounded, optionally
// shadowed background, a content view inset inside it and three pointer gadgets (move, resize, kinetic scroll).
// CControl adds the interaction state, per-state colours and images from attribute lists, the action id and callback
// through which user actions reach the setup, the bound value with its kind and constraint record, key translation
// into notification codes, and a short move animation that scrolls content.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"
#include "toolkit/controls/attributes.h"
#include "toolkit/controls/value_text.h"
#include "toolkit/core/animation.h"
#include "toolkit/core/drag.h"
#include "toolkit/core/element.h"
#include "toolkit/core/ui_app.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

enum class ControlState : uint32_t { kNormal = 0, kDisabled = 1, kHidden = 2 };

// What a control reports with every user action.
enum class WidgetActionCode : uint32_t {
  kActivate = 3,
  kCommit = 9,
  kCancel = 13,
  kPageTick = 23,
  kFocusGained = 26,
  kFocusLost = 27,
  kPointerEntered = 28,
  kPointerLeft = 29,
  kFocusMoved = 30,
  kEditBegan = 31,
  kLabelClicked = 32,
};

// What comes with an action: a number (1 or 0 for the pointer and focus codes, a typed character that the handler
// may replace) or the value bytes of a commit.
struct WidgetEventData {
  uint32_t number = 0;
  ByteView value;
  // With kFocusMoved: the action id of the control that took the focus.
  uint64_t id = 0;
};

using ControlActionCallback = std::function<void(uint64_t action_id, WidgetActionCode code, WidgetEventData* data)>;

// Notification codes that controls post to their ancestors.
namespace control_event {
inline constexpr uint32_t kDropDownClosed = 3;
inline constexpr uint32_t kGaugeStep = 0x9001;
inline constexpr uint32_t kLeft = 0x9006;
inline constexpr uint32_t kRight = 0x9007;
inline constexpr uint32_t kUp = 0x9008;
inline constexpr uint32_t kDown = 0x9009;
inline constexpr uint32_t kChildFocused = 0x900C;
inline constexpr uint32_t kTab = 0x900D;
inline constexpr uint32_t kCollapse = 0x900E;
inline constexpr uint32_t kExpand = 0x900F;
inline constexpr uint32_t kPageUp = 0x9010;
inline constexpr uint32_t kPageDown = 0x9011;
inline constexpr uint32_t kHome = 0x9012;
inline constexpr uint32_t kEnd = 0x9013;
inline constexpr uint32_t kDescendantFocused = 0x10001;
inline constexpr uint32_t kDescendantUnfocused = 0x10002;
inline constexpr uint32_t kPointerEnteredDescendant = 0x10003;
inline constexpr uint32_t kPointerLeftDescendant = 0x10004;
inline constexpr uint32_t kDropDownRepaint = 0x10009;
}  // namespace control_event

// The key that a navigation notice (kLeft to kEnd, and kTab) carries up the tree; kNone for any other code.
EngineAction KeyOfNotice(uint32_t code);

// The kind of constraint record a control's value comes with.
enum class ItemStorageKind : uint32_t {
  kNone = 0,
  kTextLength = 201,
  kOptionList = 202,
  kOptionEntry = 203,
  kRangeU8 = 204,
  kRangeU16 = 205,
  kRangeU32 = 206,
  kRangeU64 = 207,
  kRangeI8 = 208,
  kRangeI16 = 209,
  kRangeI32 = 210,
  kRangeI64 = 211,
};

struct TextLengthRange {
  uint16_t min_length = 0;
  uint16_t max_length = 0;
};

// A numeric range; the step is as wide as the value, 0 meaning "no step". Signed bounds are stored sign-extended.
struct NumericRange {
  uint64_t minimum = 0;
  uint64_t maximum = 0;
  uint64_t step = 0;
  NumberDisplay display = NumberDisplay::kSignedDecimal;
};

struct OptionEntry {
  std::u16string text;
  uint64_t value = 0;
};

// The choices of a one-of setting; owns its texts.
struct OptionList {
  std::vector<OptionEntry> options;
  uint32_t current = 0;
  // Shown by a selector in place of the chosen option's text when set.
  std::optional<std::u16string> display_text;
};

using ValueRecord = std::variant<std::monostate, TextLengthRange, NumericRange, OptionList>;

// The interaction looks, in the order the colour attributes list them.
enum Look : int { kLookNormal = 0, kLookFocused = 1, kLookDisabled = 2, kLookOver = 3, kLookOverFocused = 4 };
inline constexpr int kLookCount = 5;
// The slots of a control's icon table, in the order their attributes list them.
enum IconSlot : int { kIconNormal = 0, kIconFocused = 1, kIconOver = 2, kIconOverFocused = 3, kIconDisabled = 4 };

struct ImageRef {
  uint16_t id = 0;
  efi::Guid package{};
};

// The view that gained the key focus last; read by containers and pages.
CView* GetLastFocusedView();
void SetLastFocusedView(CView* view);

class CControlElement : public CElement {
 public:
  ~CControlElement() override;
  CControlElement* AsControlElement() override { return this; }

  // Background painting: shadow, border and fill, each as the view's flags say.
  void Paint(SkCanvas& canvas) override;
  // The background paints only what the view's shadow, border and fill flags ask for. Classes that draw more in
  // their Paint answer true.
  bool PaintsLayer() const override;
  void OnLButtonDown(const PointerEvent& event) override;
  void OnLButtonUp(const PointerEvent& event) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;

  CView* content_view() const { return content_.get(); }
  const CDragTracker& move_tracker() const { return move_tracker_; }

  void SetFillColour(uint32_t argb) { fill_colour_ = argb; }
  void SetBorderColour(uint32_t argb) { border_colour_ = argb; }
  void SetCornerRadius(int32_t radius) { corner_radius_ = radius; }
  uint32_t fill_colour() const { return fill_colour_; }
  uint32_t border_colour() const { return border_colour_; }

  // Pointer gadgets: with drag on the view follows the pointer while the left button is held (drag containers turn
  // it on for their children); resize and kinetic scrolling take the press when drag is off.
  void EnableDrag(bool on) { drag_enabled_ = on; }
  bool drag_enabled() const { return drag_enabled_; }
  bool resize_enabled() const { return resize_enabled_; }
  bool kinetic_enabled() const { return kinetic_enabled_; }

 protected:
  explicit CControlElement(CView* parent);

  int32_t content_inset_x_ = 30;
  int32_t content_inset_y_ = 30;
  uint32_t fill_colour_ = 0x80FFFFFF;
  uint32_t border_colour_ = 0xFF404040;
  uint32_t shadow_colour_ = 0xFF000000;
  int32_t corner_radius_ = 5;
  int32_t frame_inset_ = 10;

 private:
  bool drag_enabled_ = false;
  bool resize_enabled_ = false;
  bool kinetic_enabled_ = false;
  CDragTracker move_tracker_;
  CResizeTracker resize_tracker_;
  CKineticScroller kinetic_;
  WeakRef<CView> content_;
};

class CControl : public CControlElement, public CAnimationClient {
 public:
  explicit CControl(CView* parent);
  ~CControl() override;
  CControl* AsControl() override { return this; }

  // Key translation: navigation keys become notifications posted upward.
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  void OnNotify(uint32_t code) override;
  void OnActiveChanged() override;

  virtual void Activate() {}
  // Applies the shared attribute ids; derived classes call this first and then read their own ids.
  virtual void SetProperties(AttributeList list);
  void SetActionId(uint64_t id) { action_id_ = id; }
  uint64_t GetActionId() const { return action_id_; }
  virtual void SetValueKind(WidgetValueKind kind) { value_kind_ = kind; }
  void SetValueRecordKind(ItemStorageKind kind) { value_record_kind_ = kind; }
  void SetActionCallback(ControlActionCallback callback) { callback_ = std::move(callback); }
  bool HasActionCallback() const { return static_cast<bool>(callback_); }
  // Binds a copy of the value bytes; none clears it.
  virtual void SetData(std::optional<ByteView> data);
  const std::optional<Bytes>& GetData() const { return data_; }
  virtual void SetState(ControlState state);
  ControlState GetState() const { return state_; }
  virtual void SetValueRecord(ValueRecord record) { value_record_ = std::move(record); }
  void SetFocusable(bool on);
  // Adds the view to the focus groups when it takes focus (enabled only in the normal state).
  void RegisterFocus();
  // The view under which the setup builds this control's child widgets; none for plain controls.
  virtual CView* GetContentView() { return nullptr; }
  virtual void UpdateAppearance();

  // The last key the application read.
  char16_t GetLastKeyChar() const { return GetUiApp().current_key().character; }
  uint16_t GetLastKeyScanCode() const { return GetUiApp().current_key().scan_code; }
  // The whole last key record; null when the extended part (shift and toggle state) is asked for and no key-code
  // service is open, as then only the scan code and character are real.
  const KeyRecord* GetLastKeyData(bool extended) const {
    const CUiApp& app = GetUiApp();
    return extended && !app.HasKeyCodeService() ? nullptr : &app.current_key();
  }
  CView* MoveFocusInGroups(FocusCandidate kind) { return GetUiApp().FindFocusCandidateInGroups(kind); }
  void ReorderFocusRun(std::span<CView* const> views) { GetUiApp().ReorderRunInGroups(views); }
  void InsertFocusRun(CView* anchor, std::span<CView* const> views) {
    GetUiApp().InsertRunAfterInGroups(anchor, views);
  }
  void RemoveFocusRun(CView* anchor, std::span<CView* const> views) {
    GetUiApp().RemoveRunAfterInGroups(anchor, views);
  }

  // State images that pages set at run time: with a non-zero id the bytes are the package GUID, with id 0 the GUID
  // of a firmware-volume file. Nothing is shown.
  void SetNormalImage(ByteView bytes, uint16_t id) { SetLookImage(kLookNormal, bytes, id); }
  void SetFocusedImage(ByteView bytes, uint16_t id) { SetLookImage(kLookFocused, bytes, id); }
  void SetPointerOverImage(ByteView bytes, uint16_t id) { SetLookImage(kLookOver, bytes, id); }
  void SetFontGuid(ByteView bytes);

  // Scrolls content so that a child shows in the viewport: animated along an axis (0 vertical, 1 horizontal), or at
  // once vertically. Align 1 puts the child's start margin pixels inside the viewport's start, 2 its end inside the
  // end; other values keep the animation's end points.
  void CalcListScrollOffset(CView* content, CView* child, CView* viewport, int32_t margin, int32_t axis, int32_t align);
  void SetListScrollOffset(CView* content, CView* child, CView* viewport, int32_t margin, int32_t align);
  void AnimateStep(uint32_t tag, double eased_progress) override;
  const CAnimation& move_animation() const { return move_animation_; }

  bool is_focused() const { return focused_; }
  bool is_pointer_over() const { return pointer_over_; }
  bool is_marked() const { return marked_; }
  bool is_dimmed() const { return dimmed_; }
  void SetTextColour(Look look, uint32_t argb) { text_colours_[look] = argb; }
  void SetBackgroundColour(Look look, uint32_t argb) { background_colours_[look] = argb; }
  void SetFontSize(uint32_t size) { font_size_ = size; }
  uint32_t text_colour(Look look) const { return text_colours_[look]; }
  uint32_t background_colour(Look look) const { return background_colours_[look]; }
  uint32_t outline_colour(Look look) const { return outline_colours_[look]; }
  uint32_t look_fill_colour(Look look) const { return fill_colours_[look]; }
  int32_t layout_value(int index) const { return layout_values_[static_cast<size_t>(index)]; }
  uint32_t font_size() const { return font_size_; }
  const std::optional<efi::Guid>& font() const { return font_; }
  AttributeList attributes() const { return attributes_; }

 protected:
  // Reports an action when a callback is set, the action id is valid and the view takes focus (or always is set).
  // The control may be gone afterwards: callers re-check through a Ref or return at once.
  void Report(WidgetActionCode code, std::optional<uint32_t> number = std::nullopt, bool always = false);
  void ReportValue(WidgetActionCode code, ByteView value);
  bool CanReport(bool always = false) const;
  // Sends a code to the owner of the nearest ancestor view that has one.
  void NotifyAncestor(uint32_t code);
  // A drop-down below this control closed: the parent's layout puts its children in order again, and the nearest
  // ancestor with an owner hears of it.
  void PassDropDownClosed();
  // Whether a look has an image (a file or an id), and shows it in a view.
  bool HasLookImage(Look look) const;
  bool ShowLookImage(Look look, CView* view) const;
  void SetLookImage(Look look, ByteView bytes, uint16_t id);

  ControlState state_ = ControlState::kNormal;
  bool pointer_over_ = false;
  std::array<bool, kLookCount> has_image_{};
  bool focused_ = false;
  bool marked_ = false;
  bool dimmed_ = false;
  uint64_t action_id_ = 0;
  WidgetValueKind value_kind_ = WidgetValueKind::kNone;
  ItemStorageKind value_record_kind_ = ItemStorageKind::kNone;
  ControlActionCallback callback_;
  std::optional<Bytes> data_;
  ValueRecord value_record_;
  AttributeList attributes_;
  std::array<uint32_t, kLookCount> text_colours_{0xFF404040, 0, 0, 0, 0};
  std::array<uint32_t, kLookCount> background_colours_{};
  std::array<uint32_t, kLookCount> outline_colours_{0xFFFFFFFF, 0xFFF2B700, 0, 0xFFF2B700, 0};
  std::array<uint32_t, kLookCount> fill_colours_{0x33FFFFFF, 0x33FFFFFF, 0x0CFFFFFF, 0x33FFFFFF, 0};
  uint32_t marked_text_colour_ = 0;
  std::array<std::optional<efi::Guid>, kLookCount> image_files_;
  std::array<ImageRef, kLookCount> images_;
  // Icons in the order their attributes list them (IconSlot).
  std::array<ImageRef, kLookCount> icons_;
  std::optional<Bytes> extra_bytes_;
  uint32_t font_size_ = 0;
  std::optional<efi::Guid> font_;
  uint8_t text_align_ = 0;
  std::array<int32_t, 8> layout_values_{-1, 0, 0, 0, 0, 0, 0, 0};

 private:
  CAnimation move_animation_;
  int32_t from_x_ = 0, from_y_ = 0, to_x_ = 0, to_y_ = 0;
  WeakRef<CView> animated_view_;
};

// Scrolls content at once, vertically, by the least that brings the screen rows [top, top + height) inside the
// viewport, margin pixels in from the edge they cross; rows already inside stay where they are.
void ScrollIntoSight(CView& content, const CView& viewport, int32_t top, int32_t height, int32_t margin);

// A small reference-counted callback object: list rows and buttons hand one to whoever activates them.
class CControlCallback : public CRefCounted {
 public:
  explicit CControlCallback(std::function<void(uint32_t tag)> invoke) : invoke_(std::move(invoke)) {}
  void Invoke(uint32_t tag) {
    if (invoke_) invoke_(tag);
  }

 private:
  std::function<void(uint32_t tag)> invoke_;
};

}  // namespace kova::toolkit
