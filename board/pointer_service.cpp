#include "board/pointer_service.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "board/pointer_tracker.h"
#include "platform/efi/usb_io.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/tpl.h"

namespace kova::board {
namespace {

using efi::PointerServiceProtocol;

constexpr uint8_t kHidClass = 3;
constexpr uint8_t kBootSubclass = 1;
constexpr uint8_t kMouseProtocol = 2;
constexpr size_t kMaxDevices = 4;
constexpr size_t kMaxReport = 16;
constexpr size_t kQueueSize = 64;

struct Device {
  efi::UsbIoProtocol* usb = nullptr;
  PointerKind kind = PointerKind::kTablet;
  uint8_t endpoint = 0;
};

// A report as the endpoint delivered it, kept until the next poll decodes it.
struct RawReport {
  PointerKind kind = PointerKind::kTablet;
  uint8_t length = 0;
  std::array<uint8_t, kMaxReport> bytes{};
};

Status EFIAPI Unused(PointerServiceProtocol*) { return Status::kUnsupported; }
Status EFIAPI Poll(PointerServiceProtocol* self);
Status EFIAPI SetRange(PointerServiceProtocol* self, int32_t left, int32_t top, int32_t right, int32_t bottom);
Status EFIAPI Restart(PointerServiceProtocol* self);
Status EFIAPI Stop(PointerServiceProtocol* self);
Status EFIAPI GetPosition(PointerServiceProtocol* self, int32_t* x, int32_t* y, uint32_t* buttons);
Status EFIAPI SetMode(PointerServiceProtocol* self, efi::PointerMode mode);
Status EFIAPI GetState(PointerServiceProtocol* self, efi::PointerStateCode* code);
Status EFIAPI Release(PointerServiceProtocol* self);
Status EFIAPI SetVisibility(PointerServiceProtocol* self, efi::PointerVisibility visibility);
bool EFIAPI IsBusy(PointerServiceProtocol* self);
Status EFIAPI PerPass(PointerServiceProtocol* self);

struct PointerService {
  PointerServiceProtocol protocol{&Unused, &Poll,    &SetRange,      &Restart, &Stop,   &Unused,  &GetPosition,
                                  &Unused, &SetMode, &GetState,      &Unused,  &Unused, &Release, &Unused,
                                  &Unused, &Unused,  &SetVisibility, &Unused,  &Unused, &IsBusy,  &PerPass};
  PointerTracker tracker;
  bool tracking = true;
  efi::PointerVisibility visibility = efi::PointerVisibility::kShown;
  std::array<Device, kMaxDevices> devices{};
  size_t device_count = 0;
  // Filled at TPL_NOTIFY by the transfer callbacks, emptied by Poll with the level raised.
  std::array<RawReport, kQueueSize> queue{};
  size_t queue_head = 0;
  size_t queue_count = 0;
  efi::Event arrival = nullptr;
  void* arrival_registration = nullptr;
  volatile bool arrived = false;
};
static_assert(offsetof(PointerService, protocol) == 0);

PointerService service;

Status EFIAPI OnReport(void* data, uint64_t length, void* context, uint32_t status) {
  const auto* device = static_cast<const Device*>(context);
  if (status != efi::kUsbNoError || data == nullptr || length == 0) return Status::kSuccess;
  if (service.queue_count == kQueueSize) return Status::kSuccess;  // the reader is far behind; drop the newest
  RawReport& slot = service.queue[(service.queue_head + service.queue_count) % kQueueSize];
  slot.kind = device->kind;
  slot.length = static_cast<uint8_t>(length < kMaxReport ? length : kMaxReport);
  memcpy(slot.bytes.data(), data, slot.length);
  ++service.queue_count;
  return Status::kSuccess;
}

std::optional<PointerKind> KindOf(const efi::UsbInterfaceDescriptor& interface) {
  if (interface.interface_class != kHidClass) return std::nullopt;
  // A tablet offers no boot protocol; a mouse does, as protocol 2 of the boot subclass.
  if (interface.interface_subclass == 0 && interface.interface_protocol == 0) return PointerKind::kTablet;
  if (interface.interface_subclass == kBootSubclass && interface.interface_protocol == kMouseProtocol) {
    return PointerKind::kMouse;
  }
  return std::nullopt;
}

bool Known(const efi::UsbIoProtocol* usb) {
  for (size_t i = 0; i < service.device_count; ++i) {
    if (service.devices[i].usb == usb) return true;
  }
  return false;
}

// Starts reading a USB pointing device's interrupt endpoint; false when the interface is not one.
bool Bind(efi::UsbIoProtocol* usb) {
  if (Known(usb) || service.device_count == kMaxDevices) return false;
  efi::UsbInterfaceDescriptor interface {};
  if (IsError(usb->usb_get_interface_descriptor(usb, &interface))) return false;
  const auto kind = KindOf(interface);
  if (!kind) return false;
  for (uint8_t i = 0; i < interface.num_endpoints; ++i) {
    efi::UsbEndpointDescriptor endpoint{};
    if (IsError(usb->usb_get_endpoint_descriptor(usb, i, &endpoint))) continue;
    const bool interrupt_in = (endpoint.endpoint_address & efi::kUsbEndpointDirectionIn) != 0 &&
                              (endpoint.attributes & efi::kUsbEndpointTransferTypeMask) == efi::kUsbEndpointInterrupt;
    if (!interrupt_in) continue;
    Device& device = service.devices[service.device_count];
    device = {usb, *kind, endpoint.endpoint_address};
    const uint64_t length =
        endpoint.max_packet_size == 0 || endpoint.max_packet_size > kMaxReport ? kMaxReport : endpoint.max_packet_size;
    const uint64_t interval = endpoint.interval == 0 ? 1 : endpoint.interval;
    if (IsError(usb->usb_async_interrupt_transfer(usb, device.endpoint, true, interval, length, &OnReport, &device))) {
      return false;
    }
    ++service.device_count;
    DebugLog(*kind == PointerKind::kTablet ? "kova-board: pointer: USB tablet\n" : "kova-board: pointer: USB mouse\n");
    return true;
  }
  return false;
}

void BindAll() {
  for (efi::Handle handle : LocateHandles<efi::UsbIoProtocol>()) {
    if (auto* usb = HandleProtocol<efi::UsbIoProtocol>(handle)) Bind(usb);
  }
}

void EFIAPI OnArrival(efi::Event, void*) { service.arrived = true; }

// Devices that arrived since the last look; the notification only notes them, so that binding runs in a pass.
void TakeArrivals() {
  if (!service.arrived) return;
  service.arrived = false;
  BindAll();
}

Status EFIAPI Poll(PointerServiceProtocol*) {
  TakeArrivals();
  std::array<RawReport, kQueueSize> reports;
  size_t count = 0;
  {
    const TplGuard guard(efi::kTplNotify);
    for (; count < service.queue_count; ++count)
      reports[count] = service.queue[(service.queue_head + count) % kQueueSize];
    service.queue_head = (service.queue_head + count) % kQueueSize;
    service.queue_count = 0;
  }
  if (!service.tracking) return Status::kSuccess;
  for (size_t i = 0; i < count; ++i) {
    const RawReport& raw = reports[i];
    if (const auto report = DecodePointerReport(raw.kind, ByteView(raw.bytes.data(), raw.length))) {
      service.tracker.Apply(raw.kind, *report);
    }
  }
  return Status::kSuccess;
}

Status EFIAPI SetRange(PointerServiceProtocol*, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top) return Status::kInvalidParameter;
  service.tracker.SetRange({left, top, right, bottom});
  return Status::kSuccess;
}

Status EFIAPI Restart(PointerServiceProtocol*) {
  service.tracking = true;
  service.tracker.DropPending();
  return Status::kSuccess;
}

Status EFIAPI Stop(PointerServiceProtocol*) {
  service.tracking = false;
  return Status::kSuccess;
}

Status EFIAPI GetPosition(PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  if (x == nullptr || y == nullptr) return Status::kInvalidParameter;
  *x = service.tracker.x();
  *y = service.tracker.y();
  if (buttons != nullptr) *buttons = service.tracker.buttons();
  return Status::kSuccess;
}

Status EFIAPI SetMode(PointerServiceProtocol*, efi::PointerMode mode) {
  if (mode != efi::PointerMode::kOff && mode != efi::PointerMode::kTracking) return Status::kInvalidParameter;
  service.tracking = mode == efi::PointerMode::kTracking;
  return Status::kSuccess;
}

Status EFIAPI GetState(PointerServiceProtocol*, efi::PointerStateCode* code) {
  if (code == nullptr) return Status::kInvalidParameter;
  *code = service.tracker.TakeState();
  return Status::kSuccess;
}

Status EFIAPI Release(PointerServiceProtocol*) {
  service.tracker.DropPending();
  return Status::kSuccess;
}

// The front end draws the pointer itself; the board only keeps what it was told.
Status EFIAPI SetVisibility(PointerServiceProtocol*, efi::PointerVisibility visibility) {
  if (visibility != efi::PointerVisibility::kHidden && visibility != efi::PointerVisibility::kShown) {
    return Status::kInvalidParameter;
  }
  service.visibility = visibility;
  return Status::kSuccess;
}

bool EFIAPI IsBusy(PointerServiceProtocol*) { return service.tracker.buttons() != 0; }

Status EFIAPI PerPass(PointerServiceProtocol*) {
  TakeArrivals();
  return Status::kSuccess;
}

}  // namespace

Status InstallPointerService() {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  BindAll();
  if (!IsError(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnArrival, nullptr, &service.arrival))) {
    boot->register_protocol_notify(&efi::UsbIoProtocol::kGuid, service.arrival, &service.arrival_registration);
  }
  // Registering signals nothing for the devices already there: those were bound above.
  service.arrived = false;
  efi::Handle handle = nullptr;
  return InstallProtocol(&handle, &service.protocol);
}

}  // namespace kova::board
