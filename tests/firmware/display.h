#pragma once
// Graphics Output over a frame buffer in host memory, with the mode list of OVMF's standard VGA device: 1280 x 800
// first (the mode it starts in), 1024 x 600 as the first mode 1024 pixels wide (mode 6) and 1024 x 768 as mode 7.
// A test reads the pixels back.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/efi/graphics_output.h"

namespace kova::test {

class Pool;
class ProtocolDatabase;

class Display {
 public:
  struct Resolution {
    uint32_t width;
    uint32_t height;
  };
  static std::vector<Resolution> OvmfModes();

  Display(Pool& pool, ProtocolDatabase& protocols, std::vector<Resolution> modes = OvmfModes());
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Puts the protocol on the display controller's handle (which has the device path of a PCI display from the
  // start), and then on the console's handle, as the console splitter adds its own once a display is there. A
  // second call does nothing. A display that comes with ConnectController:
  //   display.Uninstall(); protocols.OnConnect(display.handle(), [&] { display.Install(); });
  efi::Handle Install();
  void SetConsoleHandle(efi::Handle console) { console_ = console; }
  void Uninstall();
  efi::Handle handle() const { return handle_; }
  efi::GraphicsOutputProtocol* protocol() { return &protocol_; }

  // The protocol's operations.
  Status QueryMode(uint32_t mode, uint64_t* size, efi::GraphicsOutputModeInformation** info);
  Status SetMode(uint32_t mode);
  Status Blt(efi::BltPixel* buffer, efi::BltOperation operation, uint64_t source_x, uint64_t source_y,
             uint64_t destination_x, uint64_t destination_y, uint64_t width, uint64_t height, uint64_t delta);

  // For tests.
  uint32_t width() const { return info_.horizontal_resolution; }
  uint32_t height() const { return info_.vertical_resolution; }
  uint32_t mode() const { return mode_.mode; }
  efi::BltPixel Pixel(uint32_t x, uint32_t y) const { return frame_[static_cast<size_t>(y) * width() + x]; }
  // The pixels of the current mode, row by row.
  std::span<const efi::BltPixel> frame() const { return {frame_.data(), static_cast<size_t>(width()) * height()}; }
  // How many Blt calls and mode sets there were, for tests of what redraws.
  uint64_t blt_count() const { return blt_count_; }
  uint64_t set_mode_count() const { return set_mode_count_; }

 private:
  Pool& pool_;
  ProtocolDatabase& protocols_;
  std::vector<Resolution> modes_;
  efi::GraphicsOutputProtocol protocol_{};
  efi::GraphicsOutputMode mode_{};
  efi::GraphicsOutputModeInformation info_{};
  std::vector<efi::BltPixel> frame_;
  std::vector<uint8_t> device_path_;
  efi::Handle handle_ = nullptr;
  bool installed_ = false;
  efi::Handle console_ = nullptr;
  uint64_t blt_count_ = 0;
  uint64_t set_mode_count_ = 0;
};

}  // namespace kova::test
