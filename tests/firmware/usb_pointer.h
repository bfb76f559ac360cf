#pragma once
// USB pointing devices as QEMU presents them, behind USB IO: the tablet (interface 3/0/0, 8-byte packets every
// 4 ms; buttons, 16-bit x and y from 0 to 0x7FFF, wheel) and the mouse (3/1/2, 4-byte packets every 7 ms; buttons,
// dx, dy, wheel). Their interrupt endpoint is 0x81; a report reaches the asynchronous transfer's callback at
// TPL_NOTIFY, and no class requests are needed.

#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include "common/bytes.h"
#include "platform/efi/usb_io.h"

namespace kova::test {

class Events;
class ProtocolDatabase;

class UsbPointer {
 public:
  enum class Kind { kTablet, kMouse };
  static constexpr uint8_t kEndpoint = 0x81;

  UsbPointer(ProtocolDatabase& protocols, Events& events, Kind kind, int port);
  UsbPointer(const UsbPointer&) = delete;
  UsbPointer& operator=(const UsbPointer&) = delete;
  ~UsbPointer();

  efi::Handle handle() const { return handle_; }
  // The tablet's position (0 to 0x7FFF) with its buttons (bit 0 left, bit 1 right) and wheel.
  void Report(uint16_t x, uint16_t y, uint8_t buttons = 0, int8_t wheel = 0);
  // The mouse's movement.
  void Move(int8_t dx, int8_t dy, uint8_t buttons = 0, int8_t wheel = 0);
  bool polling() const { return callback_ != nullptr; }

  Status AsyncInterruptTransfer(uint8_t endpoint, bool is_new, uint64_t interval, uint64_t length,
                                efi::UsbAsyncCallback callback, void* context);
  Status GetDeviceDescriptor(efi::UsbDeviceDescriptor* descriptor) const;
  Status GetConfigDescriptor(efi::UsbConfigDescriptor* descriptor) const;
  Status GetInterfaceDescriptor(efi::UsbInterfaceDescriptor* descriptor) const;
  Status GetEndpointDescriptor(uint8_t index, efi::UsbEndpointDescriptor* descriptor) const;
  void Deliver();

 private:
  struct Instance {
    efi::UsbIoProtocol protocol;  // first, so that the protocol's address is the record's
    UsbPointer* owner;
  };
  friend struct UsbPointerThunks;

  void Queue(Bytes packet);

  ProtocolDatabase& protocols_;
  Events& events_;
  Kind kind_;
  Instance instance_{};
  Bytes device_path_;
  efi::Handle handle_ = nullptr;
  efi::Event delivery_ = nullptr;
  efi::UsbAsyncCallback callback_ = nullptr;
  void* context_ = nullptr;
  uint64_t length_ = 0;
  std::deque<Bytes> packets_;
};

}  // namespace kova::test
