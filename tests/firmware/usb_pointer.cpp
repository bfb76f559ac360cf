/*
 * Simulates a USB tablet or mouse by publishing a handle with a device path and a USB IO table. A
 * driver reads the descriptors and starts an asynchronous interrupt transfer; from then on Report
 * and Move build packets, Queue stores them and signals an event, and Deliver passes them to the
 * driver's callback. callback_ doubles as the flag for a running transfer, so reports made before
 * it starts or after it is cancelled are lost.
 */
#include "tests/firmware/usb_pointer.h"

#include <algorithm>

#include "tests/firmware/events.h"
#include "tests/firmware/protocol_database.h"

namespace kova::test {
namespace {

constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kConfigDescriptor = 2;
constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint8_t kEndpointDescriptor = 5;
constexpr uint8_t kHidClass = 3;
constexpr uint16_t kQemuVendor = 0x0627;

// The context is the UsbPointer that the constructor gave to CreateEvent.
void EFIAPI DeliverNotify(efi::Event, void* context) { static_cast<UsbPointer*>(context)->Deliver(); }

}  // namespace

struct UsbPointerThunks {
  // The cast from the table to its Instance holds only while protocol is the first member of
  // Instance.
  static UsbPointer& Of(efi::UsbIoProtocol* self) { return *reinterpret_cast<UsbPointer::Instance*>(self)->owner; }
  // The request is not decoded and the data buffer is not touched, so even a request that reads
  // data succeeds without delivering bytes.
  static Status EFIAPI Control(efi::UsbIoProtocol*, efi::UsbDeviceRequest* request, efi::UsbDataDirection, uint32_t,
                               void*, uint64_t, uint32_t* status) {
    if (request == nullptr || status == nullptr) return Status::kInvalidParameter;
    // Class requests (idle, protocol) are accepted and change nothing.
    *status = efi::kUsbNoError;
    return Status::kSuccess;
  }
  // Fails with a stall whatever the endpoint. Unlike in Control, the status pointer may be null
  // here.
  static Status EFIAPI Bulk(efi::UsbIoProtocol*, uint8_t, void*, uint64_t*, uint64_t, uint32_t* status) {
    if (status != nullptr) *status = efi::kUsbErrorStall;
    return Status::kInvalidParameter;
  }
  static Status EFIAPI Async(efi::UsbIoProtocol* self, uint8_t endpoint, bool is_new, uint64_t interval,
                             uint64_t length, efi::UsbAsyncCallback callback, void* context) {
    return Of(self).AsyncInterruptTransfer(endpoint, is_new, interval, length, callback, context);
  }
  // Times out even while packets are queued; they reach a driver only through the asynchronous
  // callback.
  static Status EFIAPI SyncInterrupt(efi::UsbIoProtocol*, uint8_t, void*, uint64_t*, uint64_t, uint32_t* status) {
    if (status != nullptr) *status = efi::kUsbErrorTimeout;
    return Status::kTimeout;
  }
  static Status EFIAPI Isochronous(efi::UsbIoProtocol*, uint8_t, void*, uint64_t, uint32_t*) {
    return Status::kUnsupported;
  }
  static Status EFIAPI AsyncIsochronous(efi::UsbIoProtocol*, uint8_t, void*, uint64_t, efi::UsbAsyncCallback, void*) {
    return Status::kUnsupported;
  }
  static Status EFIAPI Device(efi::UsbIoProtocol* self, efi::UsbDeviceDescriptor* descriptor) {
    return Of(self).GetDeviceDescriptor(descriptor);
  }
  static Status EFIAPI Config(efi::UsbIoProtocol* self, efi::UsbConfigDescriptor* descriptor) {
    return Of(self).GetConfigDescriptor(descriptor);
  }
  static Status EFIAPI Interface(efi::UsbIoProtocol* self, efi::UsbInterfaceDescriptor* descriptor) {
    return Of(self).GetInterfaceDescriptor(descriptor);
  }
  static Status EFIAPI Endpoint(efi::UsbIoProtocol* self, uint8_t index, efi::UsbEndpointDescriptor* descriptor) {
    return Of(self).GetEndpointDescriptor(index, descriptor);
  }
  static Status EFIAPI String(efi::UsbIoProtocol*, uint16_t, uint8_t, efi::Char16**) { return Status::kNotFound; }
  static Status EFIAPI Languages(efi::UsbIoProtocol*, uint16_t**, uint16_t*) { return Status::kUnsupported; }
  // Leaves a running transfer and its queued packets as they are.
  static Status EFIAPI PortReset(efi::UsbIoProtocol*) { return Status::kSuccess; }
};

UsbPointer::UsbPointer(ProtocolDatabase& protocols, Events& events, Kind kind, int port)
    : protocols_(protocols), events_(events), kind_(kind) {
  instance_.protocol = {
      UsbPointerThunks::Control,       UsbPointerThunks::Bulk,        UsbPointerThunks::Async,
      UsbPointerThunks::SyncInterrupt, UsbPointerThunks::Isochronous, UsbPointerThunks::AsyncIsochronous,
      UsbPointerThunks::Device,        UsbPointerThunks::Config,      UsbPointerThunks::Interface,
      UsbPointerThunks::Endpoint,      UsbPointerThunks::String,      UsbPointerThunks::Languages,
      UsbPointerThunks::PortReset};
  // The table's thunks find their way back through this pointer, and the event holds the same
  // address, so the object must stay where it was built.
  instance_.owner = this;
  Bytes path = device_paths::Node(efi::device_path::kTypeAcpi, efi::device_path::kAcpiAcpi,
                                  {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  AppendBytes(path, ByteView(device_paths::Pci(0x14, 0)));
  // Ports above the storage drives', so that the paths differ.
  AppendBytes(path, ByteView(device_paths::Node(efi::device_path::kTypeMessaging, efi::device_path::kMessagingUsb,
                                                {static_cast<uint8_t>(0x10 + port), 0})));
  // The installed interface points into this buffer, so device_path_ must not be changed or
  // reallocated afterwards.
  device_path_ = device_paths::Append(path, {});
  // Created before the protocols are published, so that a driver which starts a transfer as soon
  // as they appear finds the delivery event ready.
  events_.CreateEvent(efi::kEvtNotifySignal, efi::kTplNotify, DeliverNotify, this, nullptr, &delivery_);
  protocols_.InstallAll(&handle_, {{efi::DevicePathProtocol::kGuid, device_path_.data()},
                                   {efi::UsbIoProtocol::kGuid, &instance_.protocol}});
}

// Closing the event keeps a later signal from calling Deliver on a destroyed object.
UsbPointer::~UsbPointer() { events_.CloseEvent(delivery_); }

// The tablet's packet has six bytes, with absolute coordinates low byte first: x = 0x1234 is sent
// as 0x34, 0x12. A wheel of -1 is sent as 0xFF.
void UsbPointer::Report(uint16_t x, uint16_t y, uint8_t buttons, int8_t wheel) {
  Queue({buttons, static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
         static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(wheel)});
}

// The mouse's packet has four bytes, with signed steps in two's complement: dx = -5 is sent as
// 0xFB. Neither this method nor Report checks kind_, so the test has to call the one that fits the
// device.
void UsbPointer::Move(int8_t dx, int8_t dy, uint8_t buttons, int8_t wheel) {
  Queue({buttons, static_cast<uint8_t>(dx), static_cast<uint8_t>(dy), static_cast<uint8_t>(wheel)});
}

void UsbPointer::Queue(Bytes packet) {
  // A device that nobody polls drops its reports, as the hardware does.
  if (callback_ == nullptr) return;
  packets_.push_back(std::move(packet));
  // The callback runs from the event's notification, not from here, so when it runs depends on the
  // task priority level as for other events.
  events_.SignalEvent(delivery_);
}

void UsbPointer::Deliver() {
  // Drains the whole queue, so several packets behind one notification all arrive. callback_ is
  // tested again on each round because the driver may cancel the transfer from inside its
  // callback.
  while (!packets_.empty() && callback_ != nullptr) {
    // Taken out of the queue before the call: a cancel inside the callback clears packets_, and
    // the data must outlive that.
    Bytes packet = std::move(packets_.front());
    packets_.pop_front();
    // Cuts a packet to the length the driver asked for but never pads it: with length 4 a tablet
    // packet loses its last two bytes, with length 8 it stays at six.
    packet.resize(std::min<uint64_t>(packet.size(), length_));
    callback_(packet.data(), packet.size(), context_, efi::kUsbNoError);
  }
}

Status UsbPointer::AsyncInterruptTransfer(uint8_t endpoint, bool is_new, uint64_t interval, uint64_t length,
                                          efi::UsbAsyncCallback callback, void* context) {
  if ((endpoint & efi::kUsbEndpointDirectionIn) == 0) return Status::kInvalidParameter;
  if (endpoint != kEndpoint) return Status::kInvalidParameter;
  // Cancelling ignores the remaining arguments, drops undelivered packets and succeeds even if no
  // transfer was running.
  if (!is_new) {
    callback_ = nullptr;
    packets_.clear();
    return Status::kSuccess;
  }
  // Only one transfer can run at a time; a second start is refused until the first is cancelled.
  // The interval must be 1 to 255 but is not kept, since delivery follows the signals and not a
  // polling clock.
  if (callback_ != nullptr || callback == nullptr || interval == 0 || interval > 255 || length == 0) {
    return Status::kInvalidParameter;
  }
  callback_ = callback;
  context_ = context;
  length_ = length;
  return Status::kSuccess;
}

// Both kinds share the vendor and differ in the product number, 1 for the tablet and 2 for the
// mouse.
Status UsbPointer::GetDeviceDescriptor(efi::UsbDeviceDescriptor* descriptor) const {
  if (descriptor == nullptr) return Status::kInvalidParameter;
  *descriptor = {sizeof(efi::UsbDeviceDescriptor),
                 kDeviceDescriptor,
                 0x0200,
                 0,
                 0,
                 0,
                 64,
                 kQemuVendor,
                 static_cast<uint16_t>(kind_ == Kind::kTablet ? 0x0001 : 0x0002),
                 0x0000,
                 1,
                 2,
                 3,
                 1};
  return Status::kSuccess;
}

Status UsbPointer::GetConfigDescriptor(efi::UsbConfigDescriptor* descriptor) const {
  if (descriptor == nullptr) return Status::kInvalidParameter;
  *descriptor = {sizeof(efi::UsbConfigDescriptor), kConfigDescriptor, 34, 1, 1, 0, 0xA0, 50};
  return Status::kSuccess;
}

// The mouse presents subclass 1 and protocol 2, the HID boot mouse, while the tablet has 0 for
// both. A driver can tell the kinds apart by this.
Status UsbPointer::GetInterfaceDescriptor(efi::UsbInterfaceDescriptor* descriptor) const {
  if (descriptor == nullptr) return Status::kInvalidParameter;
  const bool tablet = kind_ == Kind::kTablet;
  *descriptor = {sizeof(efi::UsbInterfaceDescriptor),
                 kInterfaceDescriptor,
                 0,
                 0,
                 1,
                 kHidClass,
                 static_cast<uint8_t>(tablet ? 0 : 1),
                 static_cast<uint8_t>(tablet ? 0 : 2),
                 0};
  return Status::kSuccess;
}

Status UsbPointer::GetEndpointDescriptor(uint8_t index, efi::UsbEndpointDescriptor* descriptor) const {
  // A null descriptor takes precedence over a bad index. Index 0 is the single endpoint, the same
  // kEndpoint that AsyncInterruptTransfer insists on.
  if (descriptor == nullptr || index != 0) return descriptor == nullptr ? Status::kInvalidParameter : Status::kNotFound;
  // The packet sizes have to hold what Report and Move build: six bytes fit in the tablet's 8, and
  // the mouse's four fill its 4 exactly.
  const bool tablet = kind_ == Kind::kTablet;
  *descriptor = {sizeof(efi::UsbEndpointDescriptor),
                 kEndpointDescriptor,
                 kEndpoint,
                 efi::kUsbEndpointInterrupt,
                 static_cast<uint16_t>(tablet ? 8 : 4),
                 static_cast<uint8_t>(tablet ? 4 : 7)};
  return Status::kSuccess;
}

}  // namespace kova::test
