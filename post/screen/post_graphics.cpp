#include "post/screen/post_graphics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "platform/efi/device_path.h"
#include "platform/protocol.h"
#include "post/screen/logo_blt.h"

namespace kova::post {
namespace {

LogoState Logo;
ProgressBarState Bar;
PostGraphics Graphics;

constexpr size_t kBmpHeaderSize = 54;
constexpr size_t kMinimumBmpBuffer = 4u << 20;
// A logo that takes at most this share of the screen in both directions sits a little above the centre.
constexpr int64_t kSmallImagePercent = 40;
constexpr int64_t kLogoCentreHeightPerMille = 382;
constexpr efi::BltPixel kBarBackground{0, 0, 0, 0};
constexpr efi::BltPixel kBarGrey{0xC0, 0xC0, 0xC0, 0};
constexpr uint64_t kFrameThickness = 2;

Size CurrentSize(const efi::GraphicsOutputProtocol* gop) {
  if (!gop || !gop->mode || !gop->mode->info) return {};
  return {gop->mode->info->horizontal_resolution, gop->mode->info->vertical_resolution};
}

void GrowLogoBox(const Rect& drawn) {
  if (Logo.counter == 0) return;
  if (Logo.counter == 1) {
    Logo.box = drawn;
  } else {
    Logo.box.left = std::min(Logo.box.left, drawn.left);
    Logo.box.top = std::min(Logo.box.top, drawn.top);
    Logo.box.right = std::max(Logo.box.right, drawn.right);
    Logo.box.bottom = std::max(Logo.box.bottom, drawn.bottom);
  }
  ++Logo.counter;
}

template <typename T>
void Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(value));
}

}  // namespace

LogoState& GetLogoState() { return Logo; }
ProgressBarState& GetProgressBar() { return Bar; }
PostGraphics& GetPostGraphics() { return Graphics; }

Point PlaceImage(uint32_t code, Size screen, Size image, int64_t dx, int64_t dy) {
  const int64_t W = screen.width, H = screen.height, w = image.width, h = image.height;
  switch (static_cast<Placement>(code)) {
    case Placement::kLeftTop:
      return {dx, dy};
    case Placement::kCentreTop:
      return {(W - w) / 2, dy};
    case Placement::kRightTop:
      return {W - w - dx, dy};
    case Placement::kCentreRight:
      return {W - w - dx, (H - h) / 2};
    case Placement::kRightBottom:
      return {W - w - dx, H - h - dy};
    case Placement::kCentreBottom:
      return {(W - w) / 2, H - h - dy};
    case Placement::kLeftBottom:
      return {dx, H - h - dy};
    case Placement::kCentreLeft:
      return {dx, (H - h) / 2};
    case Placement::kCentre:
      if (w * 100 <= W * kSmallImagePercent && h * 100 <= H * kSmallImagePercent) {
        return {(W - w) / 2, H * kLogoCentreHeightPerMille / 1000 - h / 2};
      }
      return {(W - w) / 2, (H - h) / 2};
    default:
      return {dx, dy};
  }
}

efi::GraphicsOutputProtocol* LocateGop() {
  Graphics.gop = nullptr;
  for (efi::Handle handle : LocateHandles<efi::GraphicsOutputProtocol>()) {
    if (!HandleProtocol<efi::DevicePathProtocol>(handle)) continue;
    Graphics.gop = HandleProtocol<efi::GraphicsOutputProtocol>(handle);
    break;
  }
  return Graphics.gop;
}

std::optional<Size> GetScreenResolution() {
  const Size size = CurrentSize(Graphics.gop ? Graphics.gop : LocateGop());
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<uint32_t> NearestMode(const std::vector<std::optional<Size>>& modes, Size wanted) {
  std::optional<uint32_t> best;
  int64_t best_distance = 0;
  for (uint32_t mode = 0; mode < modes.size(); ++mode) {
    if (!modes[mode]) continue;
    const int64_t distance =
        std::abs(int64_t{modes[mode]->width} - wanted.width) + std::abs(int64_t{modes[mode]->height} - wanted.height);
    if (!best || distance <= best_distance) {
      best = mode;
      best_distance = distance;
    }
  }
  return best;
}

Status PickNearestGopMode(Size wanted) {
  efi::GraphicsOutputProtocol* gop = Graphics.gop ? Graphics.gop : LocateGop();
  if (!gop || !gop->mode) return Status::kNotFound;
  std::vector<std::optional<Size>> modes(gop->mode->max_mode);
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || !info) continue;
    modes[mode] = Size{info->horizontal_resolution, info->vertical_resolution};
    internal::FreePool(info);
  }
  const auto chosen = NearestMode(modes, wanted);
  if (!chosen) return Status::kNotFound;
  if (*chosen != gop->mode->mode) gop->set_mode(gop, *chosen);
  return Status::kSuccess;
}

void DrawBltAtPlacement(const efi::BltPixel* pixels, uint32_t placement, Size size, int64_t dx, int64_t dy,
                        uint32_t row_pixels) {
  efi::GraphicsOutputProtocol* gop = Graphics.gop ? Graphics.gop : LocateGop();
  if (!gop || !pixels) return;
  const Size screen = CurrentSize(gop);
  Point at = PlaceImage(placement, screen, size, dx, dy);
  int64_t source_x = 0, source_y = 0;
  int64_t width = size.width, height = size.height;
  if (at.x < 0) {
    source_x = -at.x;
    width += at.x;
    at.x = 0;
  }
  if (at.y < 0) {
    source_y = -at.y;
    height += at.y;
    at.y = 0;
  }
  width = std::min<int64_t>(width, int64_t{screen.width} - at.x);
  height = std::min<int64_t>(height, int64_t{screen.height} - at.y);
  // Wholly off the screen: nothing is drawn and the logo box stays as it was.
  if (width <= 0 || height <= 0) return;
  gop->blt(gop, const_cast<efi::BltPixel*>(pixels), efi::BltOperation::kBufferToVideo, source_x, source_y, at.x, at.y,
           width, height, uint64_t{row_pixels} * sizeof(efi::BltPixel));
  GrowLogoBox({at.x, at.y, at.x + width, at.y + height});
}

Status DrawImage(ByteView image, uint32_t placement, int64_t dx, int64_t dy, bool first_of_logo, Size* drawn) {
  if (drawn) *drawn = {};
  efi::GraphicsOutputProtocol* gop = LocateGop();
  if (!gop) return Status::kUnsupported;
  Size screen = CurrentSize(gop);

  Result<BltImage> decoded = Status::kUnsupported;
  if (image.size() >= 2 && image[0] == 'B' && image[1] == 'M') {
    decoded = ConvertBmpToBlt(image);
  } else if (image.size() >= 2 && image[0] == 0xFF && image[1] == 0xD8) {
    decoded = DecodeJpegToBlt(image);
  }
  if (!decoded) return decoded.status();
  BltImage& picture = *decoded;
  if (picture.width == 0 || picture.height == 0) return Status::kUnsupported;
  if (drawn) *drawn = {picture.width, picture.height};

  if (first_of_logo && !Logo.native_mode && (picture.width > screen.width || picture.height > screen.height)) {
    (void)PickNearestGopMode({picture.width, picture.height});
    screen = CurrentSize(gop);
  }
  Logo.screen = screen;

  Size size{picture.width, picture.height};
  const efi::BltPixel* pixels = picture.data();
  std::optional<PoolBuffer> scaled;
  if (Logo.counter != 0 && Logo.native_mode) {
    const uint64_t box_width = uint64_t{screen.width} * 4 / 10;
    const uint64_t box_height = uint64_t{screen.height} * 4 / 10;
    Size target = size;
    if (uint64_t{size.width} * box_height < uint64_t{size.height} * box_width) {
      target = {static_cast<uint32_t>(uint64_t{screen.height} * size.width * 4 / 10 / size.height),
                static_cast<uint32_t>(box_height)};
    } else {
      target = {static_cast<uint32_t>(box_width),
                static_cast<uint32_t>(uint64_t{screen.width} * size.height * 4 / 10 / size.width)};
    }
    target.width = std::max<uint32_t>(target.width, 1);
    target.height = std::max<uint32_t>(target.height, 1);
    scaled = PoolBuffer::Allocate(uint64_t{target.width} * target.height * sizeof(efi::BltPixel));
    if (scaled) {
      auto* out = reinterpret_cast<efi::BltPixel*>(scaled->data());
      engine::ScaleImageBilinear({pixels, uint64_t{size.width} * size.height}, size.width, size.height,
                                 {out, uint64_t{target.width} * target.height}, target.width, target.height);
      pixels = out;
      size = target;
      if (placement == static_cast<uint32_t>(Placement::kCentreTop)) {
        dy = int64_t{screen.height} * kLogoCentreHeightPerMille / 1000 - size.height / 2;
      }
    }
  } else if (size.width > screen.width || size.height > screen.height) {
    return Status::kSuccess;
  }
  DrawBltAtPlacement(pixels, placement, size, dx, dy, size.width);
  return Status::kSuccess;
}

Status DrawLargeScreenImage(ByteView image) {
  const LogoState before = Logo;
  Logo.native_mode = false;
  Logo.counter = 1;
  const Status status = DrawImage(image, static_cast<uint32_t>(Placement::kCentreBottom), 0, 0, true);
  Logo.native_mode = before.native_mode;
  Logo.counter = before.counter;
  return status;
}

void SetDisplayMode1024() {
  efi::GraphicsOutputProtocol* gop = Graphics.gop ? Graphics.gop : LocateGop();
  if (!gop || !gop->mode) return;
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || !info) continue;
    const bool wanted = info->horizontal_resolution == engine::kSetupScreenWidth;
    internal::FreePool(info);
    if (!wanted) continue;
    if (mode != gop->mode->mode) gop->set_mode(gop, mode);
    return;
  }
}

std::optional<ScreenCapture> CaptureGopScreen() {
  efi::GraphicsOutputProtocol* gop = LocateGop();
  if (!Graphics.logo_screen_active || !gop) return std::nullopt;
  const Size size = CurrentSize(gop);
  auto pixels = PoolBuffer::Allocate(uint64_t{size.width} * size.height * sizeof(efi::BltPixel));
  if (!pixels || size.width == 0) return std::nullopt;
  if (IsError(gop->blt(gop, reinterpret_cast<efi::BltPixel*>(pixels->data()), efi::BltOperation::kVideoToBltBuffer, 0,
                       0, 0, 0, size.width, size.height, 0))) {
    return std::nullopt;
  }
  return ScreenCapture{std::move(*pixels), size};
}

void PutScreenBack(const ScreenCapture& capture) {
  efi::GraphicsOutputProtocol* gop = Graphics.gop ? Graphics.gop : LocateGop();
  if (!gop || capture.pixels.empty()) return;
  if (CurrentSize(gop) != capture.size) (void)PickNearestGopMode(capture.size);
  if (CurrentSize(gop) != capture.size) return;
  gop->blt(gop, reinterpret_cast<efi::BltPixel*>(const_cast<uint8_t*>(capture.pixels.data())),
           efi::BltOperation::kBufferToVideo, 0, 0, 0, 0, capture.size.width, capture.size.height, 0);
}

void FillScreenRect(uint64_t x, uint64_t y, uint64_t width, uint64_t height, efi::BltPixel colour) {
  if (!Graphics.logo_screen_active || width == 0 || height == 0) return;
  efi::GraphicsOutputProtocol* gop = Graphics.gop ? Graphics.gop : LocateGop();
  if (!gop) return;
  const Size screen = CurrentSize(gop);
  if (x >= screen.width || y >= screen.height) return;
  width = std::min<uint64_t>(width, screen.width - x);
  height = std::min<uint64_t>(height, screen.height - y);
  gop->blt(gop, &colour, efi::BltOperation::kVideoFill, 0, 0, x, y, width, height, 0);
}

void BlackGraphicsScreen() {
  efi::GraphicsOutputProtocol* gop = LocateGop();
  const Size screen = CurrentSize(gop);
  if (!gop || screen.width == 0) return;
  efi::BltPixel black{};
  gop->blt(gop, &black, efi::BltOperation::kVideoFill, 0, 0, 0, 0, screen.width, screen.height, 0);
}

Status StartProgressBar(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps) {
  if (steps == 0 || width / steps == 0 || height == 0) return Status::kInvalidParameter;
  Bar.x = x;
  Bar.y = y;
  Bar.step_width = width / steps;
  Bar.used_width = steps * Bar.step_width;
  Bar.height = height;
  Bar.filled_width = 0;
  Bar.background = kBarBackground;
  Bar.fill = kBarGrey;
  Bar.frame = kBarGrey;
  // A bar started while the logo is up is drawn on it.
  Bar.drawn_on_logo = Graphics.logo_screen_active;
  Bar.active = true;
  return Status::kSuccess;
}

void DrawProgressBar() {
  Bar.filled_width += Bar.step_width;
  if (!Bar.drawn_on_logo || Bar.filled_width > Bar.used_width) return;
  FillScreenRect(Bar.x, Bar.y, Bar.used_width, Bar.height, Bar.background);
  FillScreenRect(Bar.x, Bar.y, Bar.filled_width, Bar.height, Bar.fill);
  FillScreenRect(Bar.x, Bar.y, Bar.used_width, kFrameThickness, Bar.frame);
  FillScreenRect(Bar.x, Bar.y + Bar.height - std::min(Bar.height, kFrameThickness), Bar.used_width, kFrameThickness,
                 Bar.frame);
  FillScreenRect(Bar.x, Bar.y, kFrameThickness, Bar.height, Bar.frame);
  FillScreenRect(Bar.x + Bar.used_width - std::min(Bar.used_width, kFrameThickness), Bar.y, kFrameThickness, Bar.height,
                 Bar.frame);
}

std::optional<PoolBuffer> BuildLogoBmp(const efi::BltPixel* pixels, Size size) {
  if (!pixels || size.width == 0 || size.height == 0) return std::nullopt;
  const uint64_t row_bytes = (uint64_t{size.width} * 3 + 3) & ~uint64_t{3};
  // The size field keeps the stored formula, which overstates the rows a little.
  const uint64_t image_size = (uint64_t{size.width} + (size.width & 3)) * size.height * 3;
  const uint64_t file_size = image_size + kBmpHeaderSize;
  const uint64_t needed = kBmpHeaderSize + row_bytes * size.height;
  auto bmp = PoolBuffer::Allocate(std::max<uint64_t>({kMinimumBmpBuffer, file_size, needed}));
  if (!bmp) return std::nullopt;
  uint8_t* out = bmp->data();
  std::memset(out, 0, bmp->size());
  out[0] = 'B';
  out[1] = 'M';
  Put<uint32_t>(out + 2, static_cast<uint32_t>(file_size));
  Put<uint32_t>(out + 10, kBmpHeaderSize);
  Put<uint32_t>(out + 14, 40);
  Put<int32_t>(out + 18, static_cast<int32_t>(size.width));
  Put<int32_t>(out + 22, static_cast<int32_t>(size.height));
  Put<uint16_t>(out + 26, 1);
  Put<uint16_t>(out + 28, 24);
  Put<uint32_t>(out + 34, static_cast<uint32_t>(image_size));
  for (uint32_t row = 0; row < size.height; ++row) {
    const efi::BltPixel* source = pixels + uint64_t{size.height - 1 - row} * size.width;
    uint8_t* line = out + kBmpHeaderSize + row * row_bytes;
    for (uint32_t column = 0; column < size.width; ++column) {
      uint8_t* pixel = line + size_t{column} * 3;
      pixel[0] = source[column].blue;
      pixel[1] = source[column].green;
      pixel[2] = source[column].red;
    }
  }
  return bmp;
}

std::optional<PoolBuffer> CaptureLogoAsBmp() {
  efi::GraphicsOutputProtocol* gop = LocateGop();
  const Rect box = Logo.box;
  if (!gop || box.width() <= 0 || box.height() <= 0) return std::nullopt;
  const Size size{static_cast<uint32_t>(box.width()), static_cast<uint32_t>(box.height())};
  auto capture = PoolBuffer::Allocate(uint64_t{size.width} * size.height * sizeof(efi::BltPixel));
  if (!capture) return std::nullopt;
  auto* pixels = reinterpret_cast<efi::BltPixel*>(capture->data());
  if (IsError(gop->blt(gop, pixels, efi::BltOperation::kVideoToBltBuffer, box.left, box.top, 0, 0, size.width,
                       size.height, 0))) {
    return std::nullopt;
  }
  return BuildLogoBmp(pixels, size);
}

efi::AcpiBgrt BuildBgrtTable(uint64_t image_address, uint32_t x, uint32_t y, bool displayed) {
  efi::AcpiBgrt table{};
  table.header.signature = efi::kBgrtSignature;
  table.header.length = sizeof(table);
  table.header.revision = 1;
  std::memcpy(table.header.oem_id, "ORCHID", 6);
  std::memcpy(&table.header.oem_table_id, "Z E L \0\0", 8);
  table.header.oem_revision = 1;
  std::memcpy(&table.header.creator_id, "ZEL ", 4);
  table.header.creator_revision = 1;
  table.version = 1;
  table.status = displayed ? efi::kBgrtStatusDisplayed : 0;
  table.image_type = efi::kBgrtImageTypeBitmap;
  table.image_address = image_address;
  table.image_offset_x = x;
  table.image_offset_y = y;
  table.header.checksum = engine::BgrtChecksum(table);
  return table;
}

Status InstallBgrt(PoolBuffer bmp, uint32_t x, uint32_t y, bool displayed) {
  auto* acpi = LocateProtocol<efi::AcpiTableProtocol>();
  if (!acpi) return Status::kNotFound;
  engine::BootLogoTable& kept = engine::GetBootLogoTable();
  const efi::AcpiBgrt table = BuildBgrtTable(reinterpret_cast<uint64_t>(bmp.data()), x, y, displayed);
  uint64_t key = 0;
  // The table that stands is replaced, so that the operating system finds one.
  if (kept.installed) (void)acpi->uninstall_acpi_table(acpi, kept.key);
  const Status status = acpi->install_acpi_table(acpi, &table, sizeof(table), &key);
  if (IsError(status)) {
    if (kept.installed && IsError(acpi->install_acpi_table(acpi, &kept.table, sizeof(kept.table), &kept.key))) {
      kept.installed = false;
    }
    return status;
  }
  kept.table = table;
  kept.key = key;
  kept.image = std::move(bmp);
  kept.installed = true;
  return Status::kSuccess;
}

}  // namespace kova::post
