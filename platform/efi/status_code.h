#pragma once
// Progress and error codes reported to the platform (POST codes, event logs).

#include "platform/efi/base.h"

namespace kova::efi {

using StatusCodeType = uint32_t;
using StatusCodeValue = uint32_t;

inline constexpr StatusCodeType kProgressCode = 0x00000001;
inline constexpr StatusCodeType kErrorCode = 0x00000002;
inline constexpr StatusCodeType kDebugCode = 0x00000003;
inline constexpr StatusCodeType kStatusCodeTypeMask = 0x000000FF;

inline constexpr StatusCodeType kErrorMinor = 0x40000000;
inline constexpr StatusCodeType kErrorMajor = 0x80000000;
inline constexpr StatusCodeType kErrorUnrecovered = 0x90000000;
inline constexpr StatusCodeType kErrorUncontained = 0xA0000000;

// A value is a class in the top byte, a subclass in the next and an operation in the low word.
inline constexpr StatusCodeValue kComputingUnit = 0x00000000;
inline constexpr StatusCodeValue kPeripheral = 0x01000000;
inline constexpr StatusCodeValue kIoBus = 0x02000000;
inline constexpr StatusCodeValue kSoftware = 0x03000000;

// Extended data: this header, then header_size - sizeof(header) bytes of nothing, then `size` bytes of data.
struct StatusCodeData {
  uint16_t header_size;
  uint16_t size;
  Guid type;
};
static_assert(sizeof(StatusCodeData) == 20);

struct StatusCodeRuntimeProtocol {
  static constexpr Guid kGuid = {0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};

  Status(EFIAPI* report_status_code)(StatusCodeType type, StatusCodeValue value, uint32_t instance,
                                     const Guid* caller_id, const StatusCodeData* data);
};
static_assert(sizeof(StatusCodeRuntimeProtocol) == 8);

}  // namespace kova::efi
