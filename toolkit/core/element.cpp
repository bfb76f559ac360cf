/*
 * Gives elements their default pointer behaviour and creates the view that an element owns. A
 * button, click, enter or leave event that a subclass does not override goes to the parent view,
 * one level per call, with the event passed on as received, target included. Without a view or a
 * parent the event ends here.
 */
#include "toolkit/core/element.h"

#include "toolkit/core/view.h"

namespace kova::toolkit {

CElement::~CElement() = default;

Ref<CView> CElement::CreateView(CView* parent) {
  Ref<CView> view = CView::Create(parent);
  view->SetOwner(this);
  return view;
}

namespace {
// The parent of the element's view, held across the call; null when there is none.
Ref<CView> ParentOf(const CElement& element) {
  // The returned reference keeps the parent alive even if its handler detaches or destroys this
  // element's view.
  CView* view = element.GetView();
  return Ref<CView>(view != nullptr ? view->GetParent() : nullptr);
}
}  // namespace

void CElement::OnLButtonDown(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnLButtonDown(event);
}
void CElement::OnLButtonUp(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnLButtonUp(event);
}
void CElement::OnLButtonUpElsewhere(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnLButtonUpElsewhere(event);
}
void CElement::OnClick(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnClick(event);
}
void CElement::OnThirdButton(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnThirdButton(event);
}
void CElement::OnPointerEnter(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnPointerEnter(event);
}
void CElement::OnPointerLeave(const PointerEvent& event) {
  if (const Ref<CView> parent = ParentOf(*this)) parent->OnPointerLeave(event);
}

}  // namespace kova::toolkit
