#include "platform/shadow_ram.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/hardware.h"

namespace kova {
namespace {

constexpr uint32_t kMsrSyscfg = 0xC0010010;
constexpr uint64_t kSyscfgShadowBits = (1u << 18) | (1u << 19);
constexpr uint32_t kFixedMtrrs[] = {0x26E, 0x26F, 0x26C, 0x26D};
constexpr uint64_t kMtrrReadWriteDram = 0x1818181818181818;

}  // namespace

void SetShadowRamWritable(bool unlock) {
  static std::array<uint64_t, std::size(kFixedMtrrs)> saved{};
  Hardware& hardware = GetHardware();
  const uint64_t syscfg = hardware.ReadMsr(kMsrSyscfg);
  hardware.WriteMsr(kMsrSyscfg, syscfg | kSyscfgShadowBits);
  for (size_t i = 0; i < std::size(kFixedMtrrs); ++i) {
    if (unlock) {
      saved[i] = hardware.ReadMsr(kFixedMtrrs[i]);
      hardware.WriteMsr(kFixedMtrrs[i], kMtrrReadWriteDram);
    } else {
      hardware.WriteMsr(kFixedMtrrs[i], saved[i]);
    }
  }
  hardware.WriteMsr(kMsrSyscfg, syscfg);
}

}  // namespace kova
