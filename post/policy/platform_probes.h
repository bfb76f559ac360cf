#pragma once
// Small tests of the processor and the platform that the board's policies, the drive names and the board pages ask:
// the socket processor's generation, one processor model, an add-on storage controller, the platform status byte.

#include <cstdint>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::post {

// The processor as CPUID 0x80000001 tells it: the family and model signature (stepping masked), the package type.
struct CpuIdentity {
  uint32_t signature = 0;
  uint32_t package = 0;
  uint32_t eax = 0;
};
CpuIdentity ReadCpuIdentity();
inline constexpr uint32_t kSocketPackage = 2;

// 1 to 5 for the socket processors this board knows, 255 for any other.
uint8_t GetCpuGeneration();
bool IsCpuModel800F8();
// A SATA or NVMe controller that is not the chipset's own.
bool IsAddOnStorageController(ByteView device_path);
// The platform status byte's low nibble and top bit; both 0, and the service's absence returned, without it.
Status ReadPlatformStatusByte(uint8_t& low_nibble, bool& top_bit);

}  // namespace kova::post
