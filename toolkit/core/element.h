#pragma once
// An element carries a view's behaviour: painting, pointer, keys, focus, geometry changes, timers and
// notifications. Its view owns it: an element lives exactly as long as its view, unless someone holds a Ref.

#include <cstdint>

#include "common/engine_action.h"
#include "toolkit/core/ref.h"

class SkCanvas;

namespace kova::toolkit {

class CControl;
class CControlElement;
class CView;

// A pointer report as a view receives it: coordinates relative to the receiving view's screen position, and the view
// that the pointer dispatcher hit.
struct PointerEvent {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t flags = 0;
  CView* target = nullptr;
};

// Per-class record that IsClass compares by address.
struct ClassInfo {
  const char16_t* name;
};

class CElement : public CRefCounted {
 public:
  ~CElement() override;

  // Null once the view was destroyed.
  CView* GetView() const { return view_; }

  virtual void Paint(SkCanvas& /*canvas*/) {}
  // Whether Paint may draw anything at all: a view whose layer would stay transparent keeps no layer, so that
  // compositing never blends empty pixels.
  virtual bool PaintsLayer() const { return true; }

  // Unhandled pointer events climb to the parent view.
  virtual void OnLButtonDown(const PointerEvent& event);
  virtual void OnLButtonUp(const PointerEvent& event);
  virtual void OnLButtonUpElsewhere(const PointerEvent& event);
  virtual void OnClick(const PointerEvent& event);
  virtual void OnThirdButton(const PointerEvent& event);
  virtual void OnCapturedMove(const PointerEvent& /*event*/) {}
  virtual void OnPointerEnter(const PointerEvent& event);
  virtual void OnPointerLeave(const PointerEvent& event);

  virtual bool HandleKey(EngineAction /*action*/) { return false; }
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  virtual void OnXChanged() {}
  virtual void OnYChanged() {}
  virtual void OnWidthChanged() {}
  virtual void OnHeightChanged() {}
  virtual void OnTimer(uint32_t /*argument*/) {}
  // A callback timer of the timer manager ran out.
  virtual void OnCallbackTimer(uint32_t /*handle*/) {}
  virtual void OnNotify(uint32_t /*code*/) {}
  virtual void OnActiveChanged() {}

  // The element as a control, for code that walks views and needs a control's action id; null for plain elements.
  virtual CControl* AsControl() { return nullptr; }
  // The same for the control base, which is already one while a control's constructor adds its view to a parent.
  virtual CControlElement* AsControlElement() { return nullptr; }

  bool IsClass(const ClassInfo* info) const { return class_info_ != nullptr && class_info_ == info; }
  void SetClassInfo(const ClassInfo* info) { class_info_ = info; }
  const ClassInfo* GetClassInfo() const { return class_info_; }

 protected:
  CElement() = default;
  // Makes this element's view under the parent and becomes its owner. A parentless view lives as long as the
  // returned reference is kept.
  Ref<CView> CreateView(CView* parent);

 private:
  friend class CView;
  void DetachView() { view_ = nullptr; }

  const ClassInfo* class_info_ = nullptr;
  CView* view_ = nullptr;
};

// A plain element that only owns a view (the mouse pointer, for example).
class CPlainElement final : public CElement {
 public:
  explicit CPlainElement(CView* parent) { CreateView(parent); }
};

}  // namespace kova::toolkit
