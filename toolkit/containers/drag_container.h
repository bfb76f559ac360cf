#pragma once
// Containers whose children the user reorders by dragging them with the pointer. CDragContainer places its children
// in wrapping rows and lets one be dragged past its neighbours along its row. CDragListContainer is a scrollable
// list (attribute 340: 0 vertical, 1 horizontal) whose items are dragged along the list; on release it re-orders its
// children and the focus order and reports the items' ids (each item view's id, GetId) in their new order: a commit
// whose value holds one little-endian u16 per item, top to bottom (or left to right).
//
// A dragged child swaps places with the neighbour whose middle it passes; its home moves to each slot it takes.

#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "toolkit/containers/scroll_bar.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/layout.h"

namespace kova::toolkit {

// What both drag layouts share: the dragged child, its home and the slot it took last.
class CDragLayoutBase : public CLayout {
 public:
  void ChildAdded(CView& view, CView& child) override;
  void ChildRemoved(CView& view, CView& child) override;

  CView* dragged() const { return dragged_.get(); }
  int32_t home_x() const { return home_x_; }
  int32_t home_y() const { return home_y_; }
  bool swapped() const { return swapped_; }
  int child_count() const { return child_count_; }
  // Puts the dragged child at the slot it took (or back at home).
  void Snap();

 protected:
  // The margin before the first child along an axis (x: false, y: true).
  virtual int32_t Margin(bool y_axis) const = 0;
  // Whether a change along the axis may move the child and swap it (the list locks its cross axis).
  virtual bool AxisFree(bool y_axis) const = 0;
  virtual bool AxisSwaps(bool y_axis) const = 0;
  virtual bool ScrollAware() const { return false; }
  virtual void OnAdded(CView& /*child*/) {}

  void OnPressed();
  void OnMoved(CView* child, bool y_axis);

  WeakRef<CView> dragged_;
  WeakRef<CView> container_;
  int32_t home_x_ = 0, home_y_ = 0;
  int32_t slot_x_ = 0, slot_y_ = 0;
  bool record_home_ = true;
  bool swapped_ = false;
  int child_count_ = 0;
  // The child whose removal is being told: arranging skips it.
  const CView* removing_ = nullptr;
};

class CDragLayout final : public CDragLayoutBase {
 public:
  void Arrange(CView& view) override;
  void SetLeftMargin(int32_t v) { left_ = v; }
  void SetTopMargin(int32_t v) { top_ = v; }
  void SetHorizontalGap(int32_t v) { h_gap_ = v; }
  void SetVerticalGap(int32_t v) { v_gap_ = v; }

 protected:
  int32_t Margin(bool y_axis) const override { return y_axis ? top_ : left_; }
  bool AxisFree(bool) const override { return true; }
  bool AxisSwaps(bool y_axis) const override { return !y_axis; }

 private:
  int32_t left_ = 0, top_ = 0, h_gap_ = 0, v_gap_ = 0;
};

class CDragListLayout final : public CDragLayoutBase {
 public:
  void Arrange(CView& view) override;
  void SetVertical(bool on) { vertical_ = on; }
  void SetStartOffset(int32_t v) { start_ = v; }
  void SetSpacing(int32_t v) { gap_ = v; }
  bool vertical() const { return vertical_; }
  int32_t content_height() const { return content_height_; }
  int32_t content_width() const { return content_width_; }
  void OnAdded(CView& child) override;

 protected:
  int32_t Margin(bool) const override { return start_; }
  bool AxisFree(bool y_axis) const override { return y_axis == vertical_; }
  bool AxisSwaps(bool y_axis) const override { return y_axis == vertical_; }
  bool ScrollAware() const override { return true; }

 private:
  bool vertical_ = true;
  int32_t start_ = 0, gap_ = 0;
  int32_t content_height_ = -1, content_width_ = -1;
};

class CDragContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  explicit CDragContainer(CView* parent);

  void OnLButtonUp(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return panel_.get(); }
  CDragLayout* layout() const { return layout_.get(); }

 private:
  WeakRef<CView> panel_;
  WeakRef<CDragLayout> layout_;
};

class CDragListContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  explicit CDragListContainer(CView* parent);

  // The bound data that gives the items their ids in child order: u32 202, u32 count, then count u16 ids.
  static Bytes MakeIdData(std::span<const uint16_t> ids);

  void OnLButtonUp(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  CView* GetContentView() override { return list_view_.get(); }
  // Arranges the items again and scrolls back to the start.
  void ResetContent();

  CView* list_view() const { return list_view_.get(); }
  CDragListLayout* layout() const { return layout_.get(); }
  // The items' ids in their order on screen, as the last release reported them.
  const std::vector<uint16_t>& ordered_ids() const { return ordered_ids_; }

 private:
  std::vector<CView*> ComputeOrder();
  bool Move(bool forward);
  int32_t Axis() const { return layout_value(0); }

  WeakRef<CScrollBar> bar_;
  WeakRef<CView> list_view_;
  WeakRef<CDragListLayout> layout_;
  int32_t last_height_ = -1, last_width_ = -1;
  std::vector<uint16_t> ordered_ids_;
};

}  // namespace kova::toolkit
