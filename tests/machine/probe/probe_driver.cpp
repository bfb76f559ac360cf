#include "tests/machine/probe/probe_driver.h"

#include <cstdio>

#include "platform/efi/graphics_output.h"
#include "platform/efi/hii_package.h"
#include "platform/hardware.h"
#include "tests/machine/probe/probe_efi.h"
#include "tests/machine/probe/probe_frame.h"

namespace kova::test::probe {
namespace {

efi::BootServices* boot;

void Log(const char* line) { DebugLog(line); }

void LogFrame(const char* when, const SkBitmap& frame) {
  char line[96];
  snprintf(line, sizeof(line), "kova-probe: %s frame %016llx\n", when,
           static_cast<unsigned long long>(FrameHash(frame)));
  Log(line);
}

// The screen's 1024x768 mode, or the current one when it has none.
void SelectFrameMode(efi::GraphicsOutputProtocol& gop) {
  for (uint32_t mode = 0; mode < gop.mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (gop.query_mode(&gop, mode, &size, &info) != Status::kSuccess) continue;
    const bool fits = info->horizontal_resolution == kFrameWidth && info->vertical_resolution == kFrameHeight;
    boot->free_pool(info);
    if (fits) {
      if (gop.mode->mode != mode) gop.set_mode(&gop, mode);
      return;
    }
  }
}

Status EFIAPI ShowFrame() {
  void* interface = nullptr;
  if (boot->locate_protocol(&efi::GraphicsOutputProtocol::kGuid, nullptr, &interface) != Status::kSuccess) {
    Log("kova-probe: no graphics output\n");
    return Status::kUnsupported;
  }
  auto& gop = *static_cast<efi::GraphicsOutputProtocol*>(interface);
  SelectFrameMode(gop);
  SkBitmap frame;
  if (!DrawFrame(frame)) return Status::kOutOfResources;
  const Status status = gop.blt(&gop, static_cast<efi::BltPixel*>(frame.getPixels()), efi::BltOperation::kBufferToVideo,
                                0, 0, 0, 0, kFrameWidth, kFrameHeight, frame.rowBytes());
  LogFrame(status == Status::kSuccess ? "shown" : "not shown", frame);
  if (status != Status::kSuccess) return status;
  // Like the power-on flow, the frame stays on the screen: the board would end the machine once this returns.
  constexpr uint64_t kOneSecondInMicroseconds = 1'000'000;
  for (;;) boot->stall(kOneSecondInMicroseconds);
}

Status EFIAPI NotOffered() { return Status::kUnsupported; }

PostFrontEndProtocol front_end;
efi::Handle front_end_handle;

void LogPackageList(efi::Handle image) {
  void* interface = nullptr;
  char line[64];
  if (boot->handle_protocol(image, &efi::HiiPackageListProtocol::kGuid, &interface) == Status::kSuccess) {
    snprintf(line, sizeof(line), "kova-probe: package list of %u bytes\n",
             static_cast<const efi::HiiPackageListHeader*>(interface)->package_length);
  } else {
    snprintf(line, sizeof(line), "kova-probe: no package list\n");
  }
  Log(line);
}

}  // namespace

Status StartProbe(efi::Handle image, efi::SystemTable* table) {
  boot = table->boot_services;
  Log("kova-probe: started\n");
  LogPackageList(image);
  {
    SkBitmap frame;
    if (!DrawFrame(frame)) return Status::kOutOfResources;
    LogFrame("entry", frame);
  }
  for (auto& operation : front_end.operations) operation = NotOffered;
  front_end.operations[0] = ShowFrame;
  return boot->install_protocol_interface(&front_end_handle, &PostFrontEndProtocol::kGuid, efi::InterfaceType::kNative,
                                          &front_end);
}

}  // namespace kova::test::probe
