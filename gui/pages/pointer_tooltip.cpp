/*
 * Drives the desktop's own tooltip control: one function fills, places and sizes it at the
 * pointer, the other hides it. A flag links the two, so hiding touches the control only after a
 * show from here.
 */
#include "gui/pages/pointer_tooltip.h"

#include <algorithm>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/theme/metrics.h"
#include "toolkit/controls/attributes.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

bool Shown = false;

toolkit::CView* TooltipView() {
  toolkit::CTooltip* tooltip = toolkit::GetDesktopElement().tooltip();
  return tooltip != nullptr ? tooltip->GetView() : nullptr;
}

}  // namespace

void ShowPointerTooltip(efi::StringId text, TooltipNearEdge near_edge) {
  toolkit::CTooltip* tooltip = toolkit::GetDesktopElement().tooltip();
  toolkit::CView* tip = TooltipView();
  // A null view also stands for a missing tooltip control, so `tooltip` can be dereferenced from
  // here on.
  if (tip == nullptr) return;
  const toolkit::ScaleFactors& s = toolkit::GetScaleFactors();
  const toolkit::CUiApp& app = toolkit::GetUiApp();
  const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
  const auto width = static_cast<int32_t>(desktop.screen_width());
  int32_t x = app.pointer_x();
  const int32_t y = app.pointer_y();
  // Only a box that ends inside the screen fits.
  if (x + s.X(theme::kTooltipReachX) >= width ||
      y + s.Y(theme::kTooltipReachY) >= static_cast<int32_t>(desktop.screen_height())) {
    if (near_edge == TooltipNearEdge::kLeaveOut) return;
    x = width - s.X(theme::kTooltipMoveInX);
  }
  // The text goes in before the sizes are set, because the width and height are measured from its
  // view. A string that cannot be fetched leaves an empty text.
  tooltip->SetText(engine::FetchHiiString(engine::kOwnPackageList, text).value_or(u""));
  tip->SetX(x);
  tip->SetY(y + s.Y(theme::kTooltipOffsetY));
  // The text decides the size where it is longer than the usual box.
  tip->SetWidth(std::max(s.X(theme::kTooltipWidth), tooltip->text()->GetView()->GetWidth() + 6));
  tip->SetHeight(std::max(s.Y(theme::kTooltipHeight), tooltip->text()->GetView()->GetHeight() + 6));
  tip->SetVisible(true);
  tip->BringToFront();
  Shown = true;
}

void HidePointerTooltip() {
  toolkit::CView* tip = TooltipView();
  if (tip != nullptr && Shown) tip->SetVisible(false);
  // Cleared even when there is no view to hide, so the flag never outlives this call.
  Shown = false;
}

}  // namespace kova::gui
