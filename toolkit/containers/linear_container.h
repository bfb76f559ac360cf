#pragma once
// Two containers that arrange their children with a layout object: the drawer (CLinearContainer), a list that
// slides in from the right in 700 ms when the pointer touches the container's top-right 20 x 20 corner and slides
// out when the pointer leaves to the left of it; and the panel (CPanelContainer), whose children flow left to right
// in wrapping rows (or from the bottom right, attribute 407 = 3), with a highlight strip behind them while a child has
// the focus or the pointer.

#include <cstdint>

#include "toolkit/controls/control.h"
#include "toolkit/layout/item_layout.h"

namespace kova::toolkit {

class CLinearContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  static constexpr uint32_t kSlideMilliseconds = 700;
  static constexpr int32_t kCorner = 20;
  explicit CLinearContainer(CView* parent);

  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return list_view_.get(); }
  void AnimateStep(uint32_t tag, double eased_progress) override;
  void OnAnimationFinish(uint32_t tag) override;

  bool is_open() const { return open_; }
  bool is_animating() const { return animating_; }

 private:
  static constexpr uint32_t kDrawerTag = 1;
  void RegisterChildren(bool enabled);

  WeakRef<CView> list_view_;
  WeakRef<CLinearLayout> layout_;
  CAnimation slide_;
  bool opening_ = false;
  bool animating_ = false;
  int32_t from_x_ = 0, from_y_ = 0, to_x_ = 0, to_y_ = 0;
  int32_t home_x_ = 0, home_y_ = 0;
  bool open_ = false;
  bool home_unknown_ = true;
};

class CPanelContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  explicit CPanelContainer(CView* parent);

  bool HandleKey(EngineAction /*action*/) override { return false; }
  void OnYChanged() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return flow_view_.get(); }

  CView* flow_view() const { return flow_view_.get(); }
  CView* strip() const { return strip_.get(); }
  CFlowLayout* layout() const { return layout_.get(); }

 private:
  // Calls the action callback with code 3 when one is set: a focus came (no data) or went (3).
  void TellFocus(std::optional<uint32_t> number);
  bool MoveWrapping(bool forward);
  bool HasFocusedImage() const;
  void ShowHighlightImage();

  WeakRef<CView> strip_;
  WeakRef<CView> flow_view_;
  WeakRef<CFlowLayout> layout_;
  int32_t flow_mode_ = 0;
  int32_t last_height_ = -1;
  bool pointer_over_child_ = false;
  bool child_focused_ = false;
};

}  // namespace kova::toolkit
