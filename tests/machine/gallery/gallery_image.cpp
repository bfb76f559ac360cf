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
#include "tests/machine/stand_in/stand_in.h"
#include "tests/toolkit/gallery.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/text/font_table.h"

extern "C" const char kova_gallery_font[];
extern "C" const char kova_gallery_font_end[];

namespace kova {

const char test::kReportPrefix[] = "kova-gallery: ";

namespace {

using test::Say;

constexpr uint64_t kIdleMicroseconds = 100000;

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
    Say("no 1024x768 mode");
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
  Say("shown 1");
  efi::SimpleTextInputProtocol* keys = GetSystemTable()->con_in;
  for (bool second = false;;) {
    efi::InputKey key{};
    if (!second && keys != nullptr && !IsError(keys->read_key_stroke(keys, &key))) {
      second = true;
      while (CView* page = desktop->GetFirstChild()) desktop->RemoveChild(page);
      gallery = BuildGallery2();
      GetRenderManager().PaintAndComposite();
      Say("shown 2");
    }
    GetBootServices()->stall(kIdleMicroseconds);
  }
}

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) { return test::InstallStandInPostFlow(&RunPostFlow); }

}  // namespace kova
