#include "toolkit/core/desktop.h"

#include "toolkit/core/pointer_dispatcher.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {
namespace {
constinit Singleton<Ref<CDesktopElement>> Desktop;
constexpr int32_t kPointerSize = 32;
}  // namespace

CDesktopElement& GetDesktopElement() {
  Ref<CDesktopElement>& desktop = Desktop.Get();
  if (!desktop) desktop = MakeRef<CDesktopElement>();
  return *desktop;
}

Ref<CElement> BuildMousePointer(CView* parent) {
  Ref<CElement> pointer = MakeRef<CPlainElement>(parent);
  CView* view = pointer->GetView();
  view->SetWidth(kPointerSize);
  view->SetHeight(kPointerSize);
  view->SetImageById(kToolkitImagePackage, kArrowPointerImage);
  view->ShowImage(true);
  parent->NotifyChildAdded(view);
  return pointer;
}

void CDesktopElement::Build(uint32_t width, uint32_t height, float vertical_scale) {
  width_ = width;
  height_ = height;
  if (root_) {
    root_->SetWidth(static_cast<int32_t>(width));
    root_->SetHeight(static_cast<int32_t>(height));
  } else {
    root_ = CView::Create(nullptr);
    root_->SetWidth(static_cast<int32_t>(width));
    root_->SetHeight(static_cast<int32_t>(height));
    root_->SetHasContent(false);
    CreateView(root_.get());
    tooltip_ = MakeRef<CTooltip>(root_.get(), vertical_scale);
    pointer_ = BuildMousePointer(root_.get());
  }
  CView* desktop = GetView();
  desktop->SetWidth(static_cast<int32_t>(width));
  desktop->SetHeight(static_cast<int32_t>(height));

  CRenderManager& manager = GetRenderManager();
  manager.Attach(root_.get());
  manager.SetPointerView(pointer_view());
  manager.SetTooltipView(tooltip_->GetView());
  CView* pointer = pointer_view();
  pointer->SetX(static_cast<int32_t>(width) / 2);
  pointer->SetY(static_cast<int32_t>(height) / 2);

  CPointerDispatcher& dispatcher = GetPointerDispatcher();
  dispatcher.PushRoot();
  dispatcher.SetRoot(desktop);
  manager.RepaintAll();
}

}  // namespace kova::toolkit
