#pragma once
// Drivers report the health of their controllers through this, with messages and a repair operation.

#include "platform/efi/hii_package.h"

namespace kova::efi {

enum class DriverHealthStatus : uint32_t {
  kHealthy = 0,
  kRepairRequired = 1,
  kConfigurationRequired = 2,
  kFailed = 3,
  kReconnectRequired = 4,
  kRebootRequired = 5,
};

// A list ended by an entry with a null hii_handle; the list is pool memory that the caller frees.
struct DriverHealthHiiMessage {
  HiiHandle hii_handle;
  StringId string_id;
  uint64_t message_code;
};
static_assert(sizeof(DriverHealthHiiMessage) == 24);

using DriverHealthRepairNotify = Status(EFIAPI*)(uint64_t value, uint64_t limit);

struct DriverHealthProtocol {
  static constexpr Guid kGuid = {0x2A534210, 0x9280, 0x41D8, {0xAE, 0x79, 0xCA, 0xDA, 0x01, 0xA2, 0xB1, 0x27}};

  Status(EFIAPI* get_health_status)(DriverHealthProtocol* self, Handle controller_handle, Handle child_handle,
                                    DriverHealthStatus* health_status, DriverHealthHiiMessage** message_list,
                                    HiiHandle* form_hii_handle);
  Status(EFIAPI* repair)(DriverHealthProtocol* self, Handle controller_handle, Handle child_handle,
                         DriverHealthRepairNotify repair_notify);
};
static_assert(sizeof(DriverHealthProtocol) == 16);

}  // namespace kova::efi
