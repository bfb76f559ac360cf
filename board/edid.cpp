#include "board/edid.h"

#include "platform/efi/graphics_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr uint16_t kNativeWidth = 1920;
constexpr uint16_t kNativeHeight = 1080;
constexpr size_t kMaxDisplays = 4;

EdidBlock Edid;
efi::EdidDiscoveredProtocol Discovered;
efi::EdidActiveProtocol Active;
efi::Event Arrival = nullptr;
void* Registration = nullptr;

void Describe(efi::Handle display) {
  if (HandleProtocol<efi::EdidActiveProtocol>(display)) return;
  efi::Handle handle = display;
  (void)InstallProtocol(&handle, &Discovered);
  (void)InstallProtocol(&handle, &Active);
}

void EFIAPI OnArrival(efi::Event, void*) {
  size_t described = 0;
  for (efi::Handle handle : LocateHandles<efi::GraphicsOutputProtocol>()) {
    if (described++ == kMaxDisplays) break;
    Describe(handle);
  }
}

}  // namespace

EdidBlock BuildEdid(uint16_t width, uint16_t height) {
  EdidBlock edid{};
  constexpr uint8_t kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(kHeader), std::end(kHeader), edid.begin());
  edid[8] = 0x2D;  // manufacturer "KOV"
  edid[9] = 0xF6;
  edid[18] = 1;  // version 1.4
  edid[19] = 4;
  edid[20] = 0xA5;  // digital input, 8 bits per colour, DisplayPort
  edid[21] = 53;    // 53 x 30 cm
  edid[22] = 30;
  edid[23] = 120;   // gamma 2.2
  edid[24] = 0x06;  // RGB 4:4:4; the preferred timing is the native format
  // The preferred timing: 148.5 MHz, width and height with their blanking.
  constexpr uint16_t kPixelClock = 14850;
  constexpr uint16_t kHorizontalBlank = 280;
  constexpr uint16_t kVerticalBlank = 45;
  edid[54] = kPixelClock & 0xFF;
  edid[55] = kPixelClock >> 8;
  edid[56] = width & 0xFF;
  edid[57] = kHorizontalBlank & 0xFF;
  edid[58] = static_cast<uint8_t>(((width >> 8) << 4) | (kHorizontalBlank >> 8));
  edid[59] = height & 0xFF;
  edid[60] = kVerticalBlank & 0xFF;
  edid[61] = static_cast<uint8_t>(((height >> 8) << 4) | (kVerticalBlank >> 8));
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < edid.size(); ++i) sum = static_cast<uint8_t>(sum + edid[i]);
  edid[127] = static_cast<uint8_t>(-sum);
  return edid;
}

Status InstallEdid() {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  Edid = BuildEdid(kNativeWidth, kNativeHeight);
  Discovered = {static_cast<uint32_t>(Edid.size()), Edid.data()};
  Active = {static_cast<uint32_t>(Edid.size()), Edid.data()};
  OnArrival(nullptr, nullptr);
  KOVA_TRY(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnArrival, nullptr, &Arrival));
  return boot->register_protocol_notify(&efi::GraphicsOutputProtocol::kGuid, Arrival, &Registration);
}

}  // namespace kova::board
