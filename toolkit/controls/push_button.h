#pragma once
// A pressable button: a title, an optional state image behind it and an optional icon beside or above it. It reports
// presses, focus and pointer changes through the action callback.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

enum class IconLayout : uint32_t { kNone = 0, kLeft = 1, kRight = 2, kAbove = 3 };

class CPushButton : public CControl {
 public:
  explicit CPushButton(CView* parent);

  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnActiveChanged() override;
  void Activate() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return image_layer_.get(); }
  void UpdateAppearance() override;

  // Retitles the button and resizes it by its icon layout; an empty text changes nothing.
  void SetText(std::u16string_view text);
  // State images set at run time: pointer-over (A) and focused (B).
  void SetBitmapA(ByteView bytes, uint16_t id);
  void SetBitmapB(ByteView bytes, uint16_t id);

  const std::u16string& title() const { return title_; }
  CTextElement* title_element() const { return title_element_.get(); }
  CView* title_view() const;
  CView* image_layer() const { return image_layer_.get(); }
  CView* icon_view() const { return icon_view_.get(); }
  IconLayout icon_layout() const { return icon_layout_; }

 private:
  bool IsInactive() const { return state_ == ControlState::kDisabled || state_ == ControlState::kHidden; }
  bool HasAnyIcon() const;
  // Places icon, image layer and title side by side (icon layouts 1 and 2).
  void PlaceBeside(CView* view, CView* title, CView* layer, CView* icon);
  // Sets the title at a width, then sizes the button to it: beside the icon when there is one.
  void FitBesideIcon(int32_t title_width, CView* view, CView* title, CView* layer, CView* icon);
  // A self-sizing image layer: the title at the button's width, and the layer and the button as wide as the title.
  void FitToTitle(CView* view, CView* title, CView* layer);
  // An icon above a title that the button does not have stands in the button's middle.
  void CentreLoneIcon();
  // Which background the title takes in a look: its own (left as it is), the plain text background, or the focused
  // one (where that is unset, the title keeps its own).
  enum class TitleBackground : uint8_t { kUnchanged, kPlain, kFocused };
  // One look state of the button: the look's image and colours, the title's background and the icon.
  struct LookState {
    Look look;
    IconSlot icon;
    TitleBackground title_background;
  };

  void ShowIcon(IconSlot slot);
  // These show a look state on the view, title and image layer, which UpdateAppearance has found there.
  void ShowLook(const LookState& state);
  void ShowMarkedLook();
  void SetButtonBackground(uint32_t colour);
  void SetTitleColour(uint32_t colour);
  void SetFocusedTitleBackground();
  void Press();
  void SetTitleText();

  std::u16string title_;
  WeakRef<CTextElement> title_element_;
  WeakRef<CView> image_layer_;
  WeakRef<CView> icon_view_;
  IconLayout icon_layout_ = IconLayout::kNone;
  int32_t button_width_ = 200;
  bool activate_on_focus_ = false;
  uint32_t focused_text_background_ = 0;
  uint32_t text_background_ = 0;
  uint8_t image_alpha_ = 255;
  bool always_report_ = false;
  bool report_pointer_ = false;
  bool image_layer_auto_size_ = false;
  Ref<CControlCallback> press_callback_;
};

}  // namespace kova::toolkit
