#include "board/display_modes.h"

#include <array>

#include "board/mode_order.h"
#include "platform/efi/graphics_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

using efi::GraphicsOutputModeInformation;
using efi::GraphicsOutputProtocol;

constexpr size_t kMaxDisplays = 4;

struct FilteredDisplay {
  GraphicsOutputProtocol* gop = nullptr;
  decltype(GraphicsOutputProtocol::query_mode) query_mode = nullptr;
  decltype(GraphicsOutputProtocol::set_mode) set_mode = nullptr;
  std::vector<uint32_t> order;  // the device's mode for each number that callers use
};

std::array<FilteredDisplay, kMaxDisplays> displays;
efi::Event arrival = nullptr;
void* registration = nullptr;

FilteredDisplay* Find(GraphicsOutputProtocol* gop) {
  for (FilteredDisplay& display : displays) {
    if (display.gop == gop && gop != nullptr) return &display;
  }
  return nullptr;
}

Status EFIAPI QueryMode(GraphicsOutputProtocol* self, uint32_t mode, uint64_t* size,
                        GraphicsOutputModeInformation** info) {
  FilteredDisplay* display = Find(self);
  if (display == nullptr) return Status::kInvalidParameter;
  if (mode >= display->order.size()) return display->query_mode(self, mode, size, info);
  return display->query_mode(self, display->order[mode], size, info);
}

Status EFIAPI SetMode(GraphicsOutputProtocol* self, uint32_t mode) {
  FilteredDisplay* display = Find(self);
  if (display == nullptr) return Status::kInvalidParameter;
  if (mode >= display->order.size()) return display->set_mode(self, mode);
  return display->set_mode(self, display->order[mode]);
}

void Filter(GraphicsOutputProtocol* gop) {
  if (gop == nullptr || gop->mode == nullptr || Find(gop) != nullptr || gop->query_mode == &QueryMode) return;
  FilteredDisplay* slot = nullptr;
  for (FilteredDisplay& display : displays) {
    if (display.gop == nullptr) {
      slot = &display;
      break;
    }
  }
  if (slot == nullptr) return;
  std::vector<ModeSize> sizes;
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || info == nullptr) {
      sizes.push_back({});
      continue;
    }
    sizes.push_back({info->horizontal_resolution, info->vertical_resolution});
    GetBootServices()->free_pool(info);
  }
  slot->order = OrderModes(sizes);
  slot->gop = gop;
  slot->query_mode = gop->query_mode;
  slot->set_mode = gop->set_mode;
  gop->query_mode = &QueryMode;
  gop->set_mode = &SetMode;
}

void FilterAll() {
  for (efi::Handle handle : LocateHandles<GraphicsOutputProtocol>())
    Filter(HandleProtocol<GraphicsOutputProtocol>(handle));
}

void EFIAPI OnArrival(efi::Event, void*) { FilterAll(); }

}  // namespace

Status InstallDisplayModeFilter() {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  FilterAll();
  KOVA_TRY(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnArrival, nullptr, &arrival));
  return boot->register_protocol_notify(&GraphicsOutputProtocol::kGuid, arrival, &registration);
}

}  // namespace kova::board
