#pragma once
// The machine's registers for host tests: I/O ports, memory-mapped registers, MSRs and CPUID hold what a test
// programs into them, remember what the code under test wrote, and can run a handler for a register with behaviour.
// Unprogrammed registers read as QEMU shows unclaimed ones: ports all ones, memory and MSRs zero. The time-stamp
// counter follows the virtual clock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hardware.h"

namespace kova::test {

class Events;

class SimulatedHardware final : public Hardware {
 public:
  enum class Space { kPort, kMemory, kMsr };
  struct Access {
    Space space;
    uint64_t address;
    uint64_t value;
    int width;  // in bytes
    bool write;
  };
  // A register with behaviour: reads call `read`, writes call `write`; either may be empty.
  struct Device {
    std::function<uint64_t()> read;
    std::function<void(uint64_t)> write;
  };

  explicit SimulatedHardware(Events& events);

  // Programming. A plain register reads back what was last set or written.
  void SetPort(uint16_t port, uint32_t value) { ports_[port] = value; }
  void SetMemory(uint64_t address, uint64_t value, int width = 4);
  void SetMsr(uint32_t msr, uint64_t value) { msrs_[msr] = value; }
  // Writes to a read-only MSR are dropped, as they are for SYSCFG under QEMU.
  void SetReadOnlyMsr(uint32_t msr, uint64_t value);
  void SetCpuid(uint32_t leaf, uint32_t subleaf, CpuidResult result) { cpuid_[{leaf, subleaf}] = result; }
  void AttachPort(uint16_t port, Device device) { port_devices_[port] = std::move(device); }
  void AttachMemory(uint64_t address, Device device) { memory_devices_[address] = std::move(device); }
  // An index/data pair such as the CMOS banks: a write to `index_port` selects one of `size` bytes.
  void AttachIndexedBank(uint16_t index_port, uint16_t data_port, size_t size);
  std::vector<uint8_t>& bank(uint16_t index_port) { return banks_[index_port].bytes; }

  // Inspection.
  const std::vector<Access>& accesses() const { return accesses_; }
  std::vector<Access> WritesTo(Space space, uint64_t address) const;
  std::optional<uint64_t> LastWrite(Space space, uint64_t address) const;
  // The text written to the debug port.
  const std::string& debug_log() const { return debug_log_; }
  void ClearLog() { accesses_.clear(); }

  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(PortRead(port, 1)); }
  uint16_t In16(uint16_t port) override { return static_cast<uint16_t>(PortRead(port, 2)); }
  uint32_t In32(uint16_t port) override { return static_cast<uint32_t>(PortRead(port, 4)); }
  void Out8(uint16_t port, uint8_t value) override { PortWrite(port, value, 1); }
  void Out16(uint16_t port, uint16_t value) override { PortWrite(port, value, 2); }
  void Out32(uint16_t port, uint32_t value) override { PortWrite(port, value, 4); }
  uint8_t Read8(uint64_t address) override { return static_cast<uint8_t>(MemoryRead(address, 1)); }
  uint16_t Read16(uint64_t address) override { return static_cast<uint16_t>(MemoryRead(address, 2)); }
  uint32_t Read32(uint64_t address) override { return static_cast<uint32_t>(MemoryRead(address, 4)); }
  uint64_t Read64(uint64_t address) override { return MemoryRead(address, 8); }
  void Write8(uint64_t address, uint8_t value) override { MemoryWrite(address, value, 1); }
  void Write16(uint64_t address, uint16_t value) override { MemoryWrite(address, value, 2); }
  void Write32(uint64_t address, uint32_t value) override { MemoryWrite(address, value, 4); }
  void Write64(uint64_t address, uint64_t value) override { MemoryWrite(address, value, 8); }
  uint64_t ReadMsr(uint32_t msr) override;
  void WriteMsr(uint32_t msr, uint64_t value) override;
  CpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) override;
  uint64_t ReadTsc() override;

 private:
  struct Bank {
    uint16_t data_port;
    uint8_t index = 0;
    std::vector<uint8_t> bytes;
  };

  uint64_t PortRead(uint16_t port, int width);
  void PortWrite(uint16_t port, uint64_t value, int width);
  uint64_t MemoryRead(uint64_t address, int width);
  void MemoryWrite(uint64_t address, uint64_t value, int width);
  void Log(Space space, uint64_t address, uint64_t value, int width, bool write) {
    accesses_.push_back({space, address, value, width, write});
  }

  Events& events_;
  std::map<uint16_t, uint64_t> ports_;
  std::map<uint64_t, uint8_t> memory_;  // byte by byte, little-endian
  std::map<uint32_t, uint64_t> msrs_;
  std::map<uint32_t, bool> read_only_msrs_;
  std::map<std::pair<uint32_t, uint32_t>, CpuidResult> cpuid_;
  std::map<uint16_t, Device> port_devices_;
  std::map<uint64_t, Device> memory_devices_;
  std::map<uint16_t, Bank> banks_;
  std::vector<Access> accesses_;
  std::string debug_log_;
};

}  // namespace kova::test
