#include "post/policy/large_screen_logo.h"

#include <algorithm>

#include "engine/startup/boot_screen.h"
#include "platform/efi/graphics_output.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/flow/post_state.h"

namespace kova::post {
namespace {

constexpr size_t kBoardItemControlSize = 35;
constexpr size_t kLargeLogoOffByte = 7;
constexpr size_t kBmpHeaderSize = 54;
constexpr uint32_t kLargeScreenWidth = 3840;
constexpr uint32_t kLargeScreenHeight = 2160;

// Kept for the driver's life: the POST graphics connect it once.
Status (*LargeLogoDrawer)(ByteView bmp) = nullptr;

}  // namespace

void SetLargeScreenLogoDrawer(Status (*draw)(ByteView bmp)) { LargeLogoDrawer = draw; }

std::optional<Bytes> BlackLargeScreenLogo() {
  auto image = engine::ReadFirmwareRawSection(kLargeScreenLogoFile);
  if (!image || image->size() < kBmpHeaderSize) return std::nullopt;
  std::fill(image->begin() + kBmpHeaderSize, image->end(), 0);
  return std::move(*image);
}

void ShowLargeScreenLogo() {
  auto* gop = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (LargeLogoDrawer == nullptr || gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return;
  const auto& info = *gop->mode->info;
  if (info.horizontal_resolution < kLargeScreenWidth && info.vertical_resolution < kLargeScreenHeight) return;
  const auto items = ReadVariable(u"SIBoardItemControl", kBoardItemControlGuid);
  if (!items || items->data.size() < kBoardItemControlSize || items->data[kLargeLogoOffByte] != 0) return;
  if (const auto image = BlackLargeScreenLogo()) (void)LargeLogoDrawer(*image);
}

}  // namespace kova::post
