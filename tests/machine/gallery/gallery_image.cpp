// The toolkit's gallery under the real firmware: a stand-in front end whose power-on flow sets the 1024 x 768 mode,
// draws the gallery's first page as the host's picture test draws it and says so on the debug port; a key shows the
// second page. The screen stays until the machine is stopped.
#include <cstdint>

#include "platform/efi/graphics_output.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "tests/toolkit/gallery.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/text/font_table.h"

extern "C" const char kova_gallery_font[];
extern "C" const char kova_gallery_font_end[];

namespace kova {
namespace {

constexpr efi::Guid kPostFrontEndGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
constexpr int kOperations = 18;
constexpr uint64_t kIdleMicroseconds = 100000;

using Operation = Status(EFIAPI*)();
struct PostFrontEnd {
  Operation operations[kOperations];
};

efi::GraphicsOutputProtocol* SetMode(uint32_t width, uint32_t height) {
  auto* gop = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (gop == nullptr) return nullptr;
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info))) continue;
    const bool fits = info->horizontal_resolution == width && info->vertical_resolution == height;
    GetBootServices()->free_pool(info);
    if (fits && !IsError(gop->set_mode(gop, mode))) return gop;
  }
  return nullptr;
}

Status EFIAPI RunPostFlow() {
  using namespace toolkit;
  efi::GraphicsOutputProtocol* gop = SetMode(Gallery::kWidth, Gallery::kHeight);
  if (gop == nullptr) {
    DebugLog("kova-gallery: no 1024x768 mode\n");
    return Status::kNotFound;
  }
  GetFontTable().Clear();
  GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(kova_gallery_font,
                                                     static_cast<size_t>(kova_gallery_font_end - kova_gallery_font)));
  GetScreenBlitter().Init(gop, Gallery::kWidth, Gallery::kHeight);
  GetDesktopElement().Build(Gallery::kWidth, Gallery::kHeight);
  CView* desktop = GetDesktopElement().desktop_view();
  Gallery gallery = BuildGallery();
  GetRenderManager().PaintAndComposite();
  DebugLog("kova-gallery: shown 1\n");
  efi::SimpleTextInputProtocol* keys = GetSystemTable()->con_in;
  for (bool second = false;;) {
    efi::InputKey key{};
    if (!second && keys != nullptr && !IsError(keys->read_key_stroke(keys, &key))) {
      second = true;
      while (CView* page = desktop->GetFirstChild()) desktop->RemoveChild(page);
      gallery = BuildGallery2();
      GetRenderManager().PaintAndComposite();
      DebugLog("kova-gallery: shown 2\n");
    }
    GetBootServices()->stall(kIdleMicroseconds);
  }
}

Status EFIAPI NotOffered() { return Status::kUnsupported; }

PostFrontEnd front_end;

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) {
  for (auto& operation : front_end.operations) operation = &NotOffered;
  front_end.operations[0] = &RunPostFlow;
  efi::Handle handle = nullptr;
  return GetBootServices()->install_protocol_interface(&handle, &kPostFrontEndGuid, efi::InterfaceType::kNative,
                                                       &front_end);
}

}  // namespace kova
