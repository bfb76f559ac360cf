#include "gui/session/kept_screen.h"

#include <optional>
#include <vector>

#include "gui/items/widget_factory.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/pointer_service.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "post/screen/post_graphics.h"
#include "toolkit/core/render_manager.h"

namespace kova::gui {
namespace {

post::Size CurrentSize(const efi::GraphicsOutputProtocol* gop) {
  if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return {};
  return {gop->mode->info->horizontal_resolution, gop->mode->info->vertical_resolution};
}

void SetModeNearest(efi::GraphicsOutputProtocol* gop, post::Size wanted) {
  if (gop == nullptr || gop->mode == nullptr || wanted.width == 0 || CurrentSize(gop) == wanted) return;
  std::vector<std::optional<post::Size>> modes(gop->mode->max_mode);
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || info == nullptr) continue;
    modes[mode] = post::Size{info->horizontal_resolution, info->vertical_resolution};
    GetBootServices()->free_pool(info);
  }
  const std::optional<uint32_t> chosen = post::NearestMode(modes, wanted);
  if (chosen && *chosen != gop->mode->mode) (void)gop->set_mode(gop, *chosen);
}

}  // namespace

KeptScreen::KeptScreen() {
  toolkit::CScreenBlitter& blitter = toolkit::GetScreenBlitter();
  const post::Size size = CurrentSize(blitter.gop());
  width_ = size.width;
  height_ = size.height;
  blitter.SaveScreen();
}

void KeptScreen::Restore() const {
  toolkit::CScreenBlitter& blitter = toolkit::GetScreenBlitter();
  SetModeNearest(blitter.gop(), {width_, height_});
  blitter.RestoreScreen();
}

void ShowFirmwarePointer(bool shown) {
  if (auto* pointer = LocateProtocol<efi::PointerServiceProtocol>()) {
    (void)pointer->set_visibility(pointer, shown ? efi::PointerVisibility::kShown : efi::PointerVisibility::kHidden);
  }
}

void LaunchWithScreenKept(const std::function<void()>& launch) {
  const KeptScreen kept;
  ShowFirmwarePointer(false);
  if (launch) launch();
  ShowFirmwarePointer(true);
  kept.Restore();
  FrontEndState& state = GetFrontEnd();
  if (state.setup_page != nullptr) ShowPageNode(state.setup_page, state.focused_descriptor);
}

}  // namespace kova::gui
