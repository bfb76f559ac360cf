#include "tests/firmware/display.h"

#include <algorithm>
#include <cstring>

#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

Display& Of(efi::GraphicsOutputProtocol*) { return TestFirmware::Current().display(); }

Status EFIAPI QueryModeThunk(efi::GraphicsOutputProtocol* self, uint32_t mode, uint64_t* size,
                             efi::GraphicsOutputModeInformation** info) {
  return Of(self).QueryMode(mode, size, info);
}
Status EFIAPI SetModeThunk(efi::GraphicsOutputProtocol* self, uint32_t mode) { return Of(self).SetMode(mode); }
Status EFIAPI BltThunk(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                       uint64_t source_x, uint64_t source_y, uint64_t destination_x, uint64_t destination_y,
                       uint64_t width, uint64_t height, uint64_t delta) {
  return Of(self).Blt(buffer, operation, source_x, source_y, destination_x, destination_y, width, height, delta);
}

}  // namespace

std::vector<Display::Resolution> Display::OvmfModes() {
  return {{1280, 800}, {640, 480},   {800, 480},  {800, 600},  {832, 624},   {960, 640},   {1024, 600},  {1024, 768},
          {1152, 864}, {1152, 870},  {1280, 720}, {1280, 760}, {1280, 768},  {1280, 960},  {1280, 1024}, {1360, 768},
          {1366, 768}, {1400, 1050}, {1440, 900}, {1600, 900}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}};
}

Display::Display(Pool& pool, ProtocolDatabase& protocols, std::vector<Resolution> modes)
    : pool_(pool), protocols_(protocols), modes_(std::move(modes)) {
  protocol_ = {QueryModeThunk, SetModeThunk, BltThunk, &mode_};
  mode_.max_mode = static_cast<uint32_t>(modes_.size());
  mode_.info = &info_;
  mode_.size_of_info = sizeof(info_);
  // The display's PCI function, as the board's VGA device is found.
  device_path_ = device_paths::Append(device_paths::Node(efi::device_path::kTypeAcpi, efi::device_path::kAcpiAcpi,
                                                         {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0}),
                                      device_paths::Append(device_paths::Pci(1, 0), {}));
  SetMode(0);
  set_mode_count_ = 0;
  // The display controller is there from the start; its Graphics Output comes when a driver binds it.
  protocols_.InstallAll(&handle_, {{efi::DevicePathProtocol::kGuid, device_path_.data()}});
}

efi::Handle Display::Install() {
  if (installed_) return handle_;
  installed_ = true;
  protocols_.InstallAll(&handle_, {{efi::GraphicsOutputProtocol::kGuid, &protocol_}});
  if (console_ != nullptr) protocols_.InstallAll(&console_, {{efi::GraphicsOutputProtocol::kGuid, &protocol_}});
  return handle_;
}

void Display::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  if (console_ != nullptr) protocols_.UninstallAll(console_, {{efi::GraphicsOutputProtocol::kGuid, &protocol_}});
  protocols_.UninstallAll(handle_, {{efi::GraphicsOutputProtocol::kGuid, &protocol_}});
}

Status Display::QueryMode(uint32_t mode, uint64_t* size, efi::GraphicsOutputModeInformation** info) {
  if (size == nullptr || info == nullptr || mode >= modes_.size()) return Status::kInvalidParameter;
  void* memory = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, sizeof(efi::GraphicsOutputModeInformation), &memory));
  auto* result = static_cast<efi::GraphicsOutputModeInformation*>(memory);
  *result = {0,
             modes_[mode].width,
             modes_[mode].height,
             efi::PixelFormat::kBlueGreenRedReserved8BitPerColor,
             {0, 0, 0, 0},
             modes_[mode].width};
  *size = sizeof(efi::GraphicsOutputModeInformation);
  *info = result;
  return Status::kSuccess;
}

Status Display::SetMode(uint32_t mode) {
  if (mode >= modes_.size()) return Status::kUnsupported;
  ++set_mode_count_;
  const Resolution resolution = modes_[mode];
  info_ = {0,
           resolution.width,
           resolution.height,
           efi::PixelFormat::kBlueGreenRedReserved8BitPerColor,
           {0, 0, 0, 0},
           resolution.width};
  // One buffer for the largest mode, so that the frame buffer stays where it is across mode changes, as the
  // device's memory does.
  if (frame_.empty()) {
    size_t largest = 0;
    for (const auto& m : modes_) largest = std::max(largest, static_cast<size_t>(m.width) * m.height);
    frame_.resize(largest);
  }
  const size_t pixels = static_cast<size_t>(resolution.width) * resolution.height;
  std::fill_n(frame_.begin(), pixels, efi::BltPixel{0, 0, 0, 0});
  mode_.mode = mode;
  mode_.frame_buffer_base = reinterpret_cast<efi::PhysicalAddress>(frame_.data());
  mode_.frame_buffer_size = pixels * sizeof(efi::BltPixel);
  return Status::kSuccess;
}

Status Display::Blt(efi::BltPixel* buffer, efi::BltOperation operation, uint64_t source_x, uint64_t source_y,
                    uint64_t destination_x, uint64_t destination_y, uint64_t width, uint64_t height, uint64_t delta) {
  if (width == 0 || height == 0) return Status::kInvalidParameter;
  if (buffer == nullptr && operation != efi::BltOperation::kVideoToVideo) return Status::kInvalidParameter;
  const uint64_t screen_width = this->width();
  const uint64_t screen_height = this->height();
  const auto fits = [&](uint64_t x, uint64_t y) {
    return x <= screen_width && width <= screen_width - x && y <= screen_height && height <= screen_height - y;
  };
  const uint64_t stride = delta == 0 ? width : delta / sizeof(efi::BltPixel);
  ++blt_count_;
  switch (operation) {
    case efi::BltOperation::kVideoFill:
      if (!fits(destination_x, destination_y)) return Status::kInvalidParameter;
      for (uint64_t row = 0; row < height; ++row) {
        std::fill_n(&frame_[(destination_y + row) * screen_width + destination_x], width, buffer[0]);
      }
      return Status::kSuccess;
    case efi::BltOperation::kVideoToBltBuffer:
      if (!fits(source_x, source_y)) return Status::kInvalidParameter;
      for (uint64_t row = 0; row < height; ++row) {
        std::memcpy(&buffer[(destination_y + row) * stride + destination_x],
                    &frame_[(source_y + row) * screen_width + source_x], width * sizeof(efi::BltPixel));
      }
      return Status::kSuccess;
    case efi::BltOperation::kBufferToVideo:
      if (!fits(destination_x, destination_y)) return Status::kInvalidParameter;
      for (uint64_t row = 0; row < height; ++row) {
        std::memcpy(&frame_[(destination_y + row) * screen_width + destination_x],
                    &buffer[(source_y + row) * stride + source_x], width * sizeof(efi::BltPixel));
      }
      return Status::kSuccess;
    case efi::BltOperation::kVideoToVideo: {
      if (!fits(source_x, source_y) || !fits(destination_x, destination_y)) return Status::kInvalidParameter;
      // Rows are copied in the order that keeps an overlapping source intact.
      const bool downwards = destination_y > source_y;
      for (uint64_t i = 0; i < height; ++i) {
        const uint64_t row = downwards ? height - 1 - i : i;
        std::memmove(&frame_[(destination_y + row) * screen_width + destination_x],
                     &frame_[(source_y + row) * screen_width + source_x], width * sizeof(efi::BltPixel));
      }
      return Status::kSuccess;
    }
  }
  return Status::kInvalidParameter;
}

}  // namespace kova::test
