#pragma once
// One USB interface of a device: its descriptors and the four kinds of transfer.

#include "platform/efi/base.h"

namespace kova::efi {

#pragma pack(push, 1)

struct UsbDeviceRequest {
  uint8_t request_type;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};
static_assert(sizeof(UsbDeviceRequest) == 8);

struct UsbDeviceDescriptor {
  uint8_t length;
  uint8_t descriptor_type;
  uint16_t bcd_usb;
  uint8_t device_class;
  uint8_t device_subclass;
  uint8_t device_protocol;
  uint8_t max_packet_size0;
  uint16_t id_vendor;
  uint16_t id_product;
  uint16_t bcd_device;
  uint8_t str_manufacturer;
  uint8_t str_product;
  uint8_t str_serial_number;
  uint8_t num_configurations;
};
static_assert(sizeof(UsbDeviceDescriptor) == 18);

struct UsbConfigDescriptor {
  uint8_t length;
  uint8_t descriptor_type;
  uint16_t total_length;
  uint8_t num_interfaces;
  uint8_t configuration_value;
  uint8_t configuration;
  uint8_t attributes;
  uint8_t max_power;
};
static_assert(sizeof(UsbConfigDescriptor) == 9);

struct UsbInterfaceDescriptor {
  uint8_t length;
  uint8_t descriptor_type;
  uint8_t interface_number;
  uint8_t alternate_setting;
  uint8_t num_endpoints;
  uint8_t interface_class;
  uint8_t interface_subclass;
  uint8_t interface_protocol;
  uint8_t interface;
};
static_assert(sizeof(UsbInterfaceDescriptor) == 9);

struct UsbEndpointDescriptor {
  uint8_t length;
  uint8_t descriptor_type;
  uint8_t endpoint_address;  // bit 7 set for IN
  uint8_t attributes;        // low two bits: control, isochronous, bulk, interrupt
  uint16_t max_packet_size;
  uint8_t interval;
};
static_assert(sizeof(UsbEndpointDescriptor) == 7);

#pragma pack(pop)

enum class UsbDataDirection : uint32_t { kDataIn = 0, kDataOut = 1, kNoData = 2 };

// Bits of a transfer's result status.
inline constexpr uint32_t kUsbNoError = 0x000;
inline constexpr uint32_t kUsbErrorNotExecuted = 0x001;
inline constexpr uint32_t kUsbErrorStall = 0x002;
inline constexpr uint32_t kUsbErrorBuffer = 0x004;
inline constexpr uint32_t kUsbErrorBabble = 0x008;
inline constexpr uint32_t kUsbErrorNak = 0x010;
inline constexpr uint32_t kUsbErrorCrc = 0x020;
inline constexpr uint32_t kUsbErrorTimeout = 0x040;
inline constexpr uint32_t kUsbErrorBitStuff = 0x080;
inline constexpr uint32_t kUsbErrorSystem = 0x100;

inline constexpr uint8_t kUsbEndpointDirectionIn = 0x80;
inline constexpr uint8_t kUsbEndpointTransferTypeMask = 0x03;
inline constexpr uint8_t kUsbEndpointInterrupt = 0x03;

// Called at TPL_NOTIFY with each completed packet of an asynchronous transfer.
using UsbAsyncCallback = Status(EFIAPI*)(void* data, uint64_t data_length, void* context, uint32_t status);

struct UsbIoProtocol {
  static constexpr Guid kGuid = {0x2B2F68D6, 0x0CD2, 0x44CF, {0x8E, 0x8B, 0xBB, 0xA2, 0x0B, 0x1B, 0x5B, 0x75}};

  // Timeouts are in milliseconds; 0 waits for ever.
  Status(EFIAPI* usb_control_transfer)(UsbIoProtocol* self, UsbDeviceRequest* request, UsbDataDirection direction,
                                       uint32_t timeout, void* data, uint64_t data_length, uint32_t* status);
  Status(EFIAPI* usb_bulk_transfer)(UsbIoProtocol* self, uint8_t device_endpoint, void* data, uint64_t* data_length,
                                    uint64_t timeout, uint32_t* status);
  // A new transfer polls every polling_interval milliseconds; is_new_transfer false cancels it.
  Status(EFIAPI* usb_async_interrupt_transfer)(UsbIoProtocol* self, uint8_t device_endpoint, bool is_new_transfer,
                                               uint64_t polling_interval, uint64_t data_length,
                                               UsbAsyncCallback interrupt_callback, void* context);
  Status(EFIAPI* usb_sync_interrupt_transfer)(UsbIoProtocol* self, uint8_t device_endpoint, void* data,
                                              uint64_t* data_length, uint64_t timeout, uint32_t* status);
  Status(EFIAPI* usb_isochronous_transfer)(UsbIoProtocol* self, uint8_t device_endpoint, void* data,
                                           uint64_t data_length, uint32_t* status);
  Status(EFIAPI* usb_async_isochronous_transfer)(UsbIoProtocol* self, uint8_t device_endpoint, void* data,
                                                 uint64_t data_length, UsbAsyncCallback isochronous_callback,
                                                 void* context);
  Status(EFIAPI* usb_get_device_descriptor)(UsbIoProtocol* self, UsbDeviceDescriptor* device_descriptor);
  Status(EFIAPI* usb_get_config_descriptor)(UsbIoProtocol* self, UsbConfigDescriptor* configuration_descriptor);
  Status(EFIAPI* usb_get_interface_descriptor)(UsbIoProtocol* self, UsbInterfaceDescriptor* interface_descriptor);
  Status(EFIAPI* usb_get_endpoint_descriptor)(UsbIoProtocol* self, uint8_t endpoint_index,
                                              UsbEndpointDescriptor* endpoint_descriptor);
  // The string is pool memory that the caller frees.
  Status(EFIAPI* usb_get_string_descriptor)(UsbIoProtocol* self, uint16_t lang_id, uint8_t string_id, Char16** string);
  Status(EFIAPI* usb_get_supported_languages)(UsbIoProtocol* self, uint16_t** lang_id_table, uint16_t* table_size);
  Status(EFIAPI* usb_port_reset)(UsbIoProtocol* self);
};
static_assert(sizeof(UsbIoProtocol) == 104);

}  // namespace kova::efi
