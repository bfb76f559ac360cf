#include "platform/hardware.h"

namespace kova {
namespace {

class MachineHardware final : public Hardware {
 public:
  constexpr MachineHardware() = default;

  uint8_t In8(uint16_t port) override {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
  uint16_t In16(uint16_t port) override {
    uint16_t value;
    asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
  uint32_t In32(uint16_t port) override {
    uint32_t value;
    asm volatile("inl %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
  void Out8(uint16_t port, uint8_t value) override { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
  void Out16(uint16_t port, uint16_t value) override { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }
  void Out32(uint16_t port, uint32_t value) override { asm volatile("outl %0, %1" : : "a"(value), "Nd"(port)); }

  uint8_t Read8(uint64_t address) override { return *Register<uint8_t>(address); }
  uint16_t Read16(uint64_t address) override { return *Register<uint16_t>(address); }
  uint32_t Read32(uint64_t address) override { return *Register<uint32_t>(address); }
  uint64_t Read64(uint64_t address) override { return *Register<uint64_t>(address); }
  void Write8(uint64_t address, uint8_t value) override { *Register<uint8_t>(address) = value; }
  void Write16(uint64_t address, uint16_t value) override { *Register<uint16_t>(address) = value; }
  void Write32(uint64_t address, uint32_t value) override { *Register<uint32_t>(address) = value; }
  void Write64(uint64_t address, uint64_t value) override { *Register<uint64_t>(address) = value; }

  uint64_t ReadMsr(uint32_t msr) override {
    uint32_t low, high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(msr));
    return static_cast<uint64_t>(high) << 32 | low;
  }
  void WriteMsr(uint32_t msr, uint64_t value) override {
    asm volatile("wrmsr" : : "c"(msr), "a"(static_cast<uint32_t>(value)), "d"(static_cast<uint32_t>(value >> 32)));
  }

  CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) override {
    CpuidResult result;
    asm volatile("cpuid"
                 : "=a"(result.eax), "=b"(result.ebx), "=c"(result.ecx), "=d"(result.edx)
                 : "a"(leaf), "c"(subleaf));
    return result;
  }

  uint64_t ReadTsc() override {
    uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return static_cast<uint64_t>(high) << 32 | low;
  }

 private:
  // Registers are identity-mapped while boot services run.
  template <typename T>
  static volatile T* Register(uint64_t address) {
    return reinterpret_cast<volatile T*>(static_cast<uintptr_t>(address));
  }
};

constinit MachineHardware machine;

}  // namespace

Hardware& DefaultHardware() { return machine; }

}  // namespace kova
