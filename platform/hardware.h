#pragma once
// The one way to the machine's registers: I/O ports, memory-mapped registers, model-specific registers, CPUID and
// the time-stamp counter. The image uses the real instructions; a host test puts a simulation in its place.

#include <cstdint>
#include <string_view>

namespace kova {

struct CpuidResult {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;

  friend bool operator==(const CpuidResult&, const CpuidResult&) = default;
};

// The CPUID leaves that the firmware reads beyond leaf 1.
namespace cpuid {
inline constexpr uint32_t kHighestExtendedLeaf = 0x80000000;  // eax: the last extended leaf there is
inline constexpr uint32_t kExtendedProcessorInfo = 0x80000001;
inline constexpr uint32_t kBrandStringFirst = 0x80000002;  // three leaves of 16 characters each
inline constexpr uint32_t kBrandStringLast = 0x80000004;
}  // namespace cpuid

class Hardware {
 public:
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
  virtual uint32_t In32(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  virtual void Out32(uint16_t port, uint32_t value) = 0;

  virtual uint8_t Read8(uint64_t address) = 0;
  virtual uint16_t Read16(uint64_t address) = 0;
  virtual uint32_t Read32(uint64_t address) = 0;
  virtual uint64_t Read64(uint64_t address) = 0;
  virtual void Write8(uint64_t address, uint8_t value) = 0;
  virtual void Write16(uint64_t address, uint16_t value) = 0;
  virtual void Write32(uint64_t address, uint32_t value) = 0;
  virtual void Write64(uint64_t address, uint64_t value) = 0;

  // An MSR that the processor lacks faults; callers read only the ones that their processor family has.
  virtual uint64_t ReadMsr(uint32_t msr) = 0;
  virtual void WriteMsr(uint32_t msr, uint64_t value) = 0;

  virtual CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) = 0;
  virtual uint64_t ReadTsc() = 0;

 protected:
  // Never destroyed through this interface: the machine's one lives as long as the image.
  ~Hardware() = default;
};

// The machine's registers, or the simulation that a test installed.
Hardware& GetHardware();

// Replaces the machine's registers for a host test; null goes back to the default.
void SetHardware(Hardware* hardware);

// The port that QEMU's debug console and similar debug devices listen on.
inline constexpr uint16_t kDebugPort = 0xE9;

// Writes text to the debug port, one byte at a time.
void DebugLog(std::string_view text);

}  // namespace kova
