#pragma once
// What the toolkit's tests run on: a virtual clock, a frame buffer behind a display, queued keys and pointer
// reports, and a screen tree of the given size.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/efi/graphics_output.h"
#include "toolkit/core/ui_app.h"
#include "toolkit/core/ui_clock.h"

namespace kova::toolkit::test {

// A counter at 1 GHz that moves only when a test advances it.
class VirtualClock final : public CClockSource {
 public:
  static constexpr uint64_t kTicksPerMillisecond = 1000000;
  uint64_t ReadCounter() override { return ticks_; }
  void StallMicroseconds(uint64_t microseconds) override { ticks_ += microseconds * 1000; }
  void Advance(uint64_t milliseconds) { ticks_ += milliseconds * kTicksPerMillisecond; }
  uint64_t ticks_ = 5'000'000'000;
};

// A display whose block transfers land in a pixel vector.
class FrameBuffer {
 public:
  FrameBuffer(uint32_t width, uint32_t height);
  efi::GraphicsOutputProtocol* gop() { return &gop_; }
  const std::vector<efi::BltPixel>& pixels() const { return pixels_; }
  uint32_t width() const { return info_.horizontal_resolution; }
  uint32_t height() const { return info_.vertical_resolution; }
  int blit_count() const { return blits_; }
  uint64_t blitted_pixels() const { return blitted_pixels_; }
  void ResetCounts() { blits_ = 0, blitted_pixels_ = 0; }
  void SetMode(uint32_t width, uint32_t height);
  efi::BltPixel At(uint32_t x, uint32_t y) const { return pixels_[static_cast<size_t>(y) * width() + x]; }

 private:
  static Status EFIAPI Blt(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                           uint64_t sx, uint64_t sy, uint64_t dx, uint64_t dy, uint64_t width, uint64_t height,
                           uint64_t delta);
  struct Gop : efi::GraphicsOutputProtocol {
    FrameBuffer* owner;
  } gop_{};
  efi::GraphicsOutputMode mode_{};
  efi::GraphicsOutputModeInformation info_{};
  std::vector<efi::BltPixel> pixels_;
  int blits_ = 0;
  uint64_t blitted_pixels_ = 0;
};

class QueuedKeys final : public CKeyInput {
 public:
  explicit QueuedKeys(bool key_code_service) : key_code_service_(key_code_service) {}
  std::optional<KeyRecord> ReadKey() override;
  bool IsKeyCodeService() const override { return key_code_service_; }
  std::deque<KeyRecord> keys;

 private:
  bool key_code_service_;
};

class QueuedPointer final : public CPointerDevice {
 public:
  Status ReadState(PointerState& state) override;
  void PerPass() override { ++passes; }
  std::deque<PointerState> reports;
  int passes = 0;
};

// Decodes scan code n (1 to 24) as engine action n, and runs a pass hook.
class TestHost final : public CUiHost {
 public:
  EngineAction KeyToAction(const KeyRecord& key) override { return static_cast<EngineAction>(key.scan_code); }
  // Ends the main loop after each pass, so that a test runs one pass at a time.
  void RunPassWork() override {
    ++passes;
    GetUiApp().Stop();
  }
  int passes = 0;
};

// Installs the clock, the display and a screen tree of width x height; the loops' inputs are the queues.
class ToolkitFixture {
 public:
  explicit ToolkitFixture(uint32_t width = 320, uint32_t height = 240);
  // Takes the clock and the inputs out of the application, which outlives the test.
  ~ToolkitFixture();
  // Runs the passes that the render manager asked for (one loop pass's painting).
  void Render();
  // One pass of the main loop.
  void Pass();

  VirtualClock clock;
  FrameBuffer screen;
  QueuedKeys keys{true};
  QueuedPointer pointer;
  TestHost host;
};

KeyRecord Key(uint16_t scan_code);
PointerState At(uint32_t x, uint32_t y, bool left = false);

}  // namespace kova::toolkit::test
