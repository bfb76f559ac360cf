/*
 * Runs the toolkit without hardware: a frame buffer in memory stands behind the graphics protocol,
 * and queues supply keys and pointer reports. The fixture plugs these and a virtual clock into the
 * global application on construction and takes the input, host and clock out on destruction. Tests
 * fill the queues, let the toolkit run and read the pixels back.
 */
#include "tests/toolkit/toolkit_fixture.h"

#include <algorithm>
#include <cstring>

#include "toolkit/core/desktop.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/render_manager.h"

namespace kova::toolkit::test {

FrameBuffer::FrameBuffer(uint32_t width, uint32_t height) {
  // The protocol structures hold addresses within this object, so it has to stay where it was
  // built.
  gop_.owner = this;
  gop_.blt = &FrameBuffer::Blt;
  gop_.mode = &mode_;
  mode_.info = &info_;
  mode_.size_of_info = sizeof(info_);
  info_.pixel_format = efi::PixelFormat::kBlueGreenRedReserved8BitPerColor;
  SetMode(width, height);
}

// Also clears the picture to zero pixels. Rows have no padding, which the index y * width + x in
// Blt relies on.
void FrameBuffer::SetMode(uint32_t width, uint32_t height) {
  info_.horizontal_resolution = width;
  info_.vertical_resolution = height;
  info_.pixels_per_scan_line = width;
  pixels_.assign(static_cast<size_t>(width) * height, efi::BltPixel{});
}

Status EFIAPI FrameBuffer::Blt(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                               uint64_t sx, uint64_t sy, uint64_t dx, uint64_t dy, uint64_t width, uint64_t height,
                               uint64_t delta) {
  FrameBuffer& fb = *static_cast<Gop*>(self)->owner;
  const uint64_t w = fb.width(), h = fb.height();
  // A delta of 0 means tightly packed rows: width 10 gives 40 bytes.
  if (delta == 0) delta = width * sizeof(efi::BltPixel);
  if (operation == efi::BltOperation::kBufferToVideo) {
    // Refused before the counters move, so they cover only blits that were carried out.
    if (dx + width > w || dy + height > h) return Status::kInvalidParameter;
    ++fb.blits_;
    fb.blitted_pixels_ += width * height;
    for (uint64_t row = 0; row < height; ++row) {
      // Source coordinates are pixels but delta is bytes: with delta 400, sy 2 and sx 5, the first
      // row starts at byte 820.
      const auto* from = reinterpret_cast<const uint8_t*>(buffer) + (sy + row) * delta + sx * 4;
      std::memcpy(&fb.pixels_[(dy + row) * w + dx], from, width * 4);
    }
    return Status::kSuccess;
  }
  // Here the source lies on the screen and the destination in the buffer. Reading back leaves the
  // blit counters alone.
  if (operation == efi::BltOperation::kVideoToBltBuffer) {
    if (sx + width > w || sy + height > h) return Status::kInvalidParameter;
    for (uint64_t row = 0; row < height; ++row) {
      auto* to = reinterpret_cast<uint8_t*>(buffer) + (dy + row) * delta + dx * 4;
      std::memcpy(to, &fb.pixels_[(sy + row) * w + sx], width * 4);
    }
    return Status::kSuccess;
  }
  return Status::kUnsupported;
}

std::optional<KeyRecord> QueuedKeys::ReadKey() {
  if (keys.empty()) return std::nullopt;
  const KeyRecord key = keys.front();
  keys.pop_front();
  return key;
}

// Hands out one report per call, oldest first; with none left, state stays as it was.
Status QueuedPointer::ReadState(PointerState& state) {
  if (reports.empty()) return Status::kNotReady;
  state = reports.front();
  reports.pop_front();
  return Status::kSuccess;
}

ToolkitFixture::ToolkitFixture(uint32_t width, uint32_t height) : screen(width, height) {
  // Set before anything that reads or stalls on the clock.
  SetClockSource(&clock);
  GetTscFrequency();  // its stall moves the virtual clock: done before any test reads it
  GetScreenBlitter().Init(screen.gop(), width, height);
  CUiApp& app = GetUiApp();
  app.SetKeyInput(&keys);
  app.SetPointerDevice(&pointer);
  app.SetHost(&host);
  // The application outlives a test: no focus entry or hover of an earlier test's views may receive this test's
  // input.
  app.ClearFocusGroups();
  app.ClearPointerHover();
  GetDesktopElement().Build(width, height);
  // Nor may an earlier test's pages or colour stay on the desktop.
  CView* desktop = GetDesktopElement().desktop_view();
  while (CView* page = desktop->GetFirstChild()) desktop->RemoveChild(page);
  desktop->SetBgColour(0);
  Render();
}

ToolkitFixture::~ToolkitFixture() {
  CUiApp& app = GetUiApp();
  // These pointers lead to members of the fixture, which are about to be destroyed.
  app.SetKeyInput(nullptr);
  app.SetPointerDevice(nullptr);
  app.SetHost(nullptr);
  SetClockSource(nullptr);
}

void ToolkitFixture::Render() { GetRenderManager().PaintAndComposite(); }

void ToolkitFixture::Pass() { GetUiApp().RunMainLoop(); }

KeyRecord Key(uint16_t scan_code) { return KeyRecord{scan_code, 0, 0, 0}; }
PointerState At(uint32_t x, uint32_t y, bool left) { return PointerState{x, y, left, false, false, false, false}; }

}  // namespace kova::toolkit::test
