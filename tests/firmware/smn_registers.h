#pragma once
// The system management network of the root complex behind its index/data pair in PCI Express configuration space
// (D0F0xB8, D0F0xBC), as the memory controllers of the UMC generations answer it: a write to the index selects a
// register that the next data read returns.

#include <cstdint>
#include <map>

#include "tests/firmware/hardware.h"

namespace kova::test {

class SmnRegisters {
 public:
  explicit SmnRegisters(SimulatedHardware& hardware) {
    hardware.AttachMemory(0xF80000B8, {nullptr, [this](uint64_t index) { index_ = static_cast<uint32_t>(index); }});
    hardware.AttachMemory(0xF80000BC, {[this] { return uint64_t{registers[index_]}; }, nullptr});
  }
  std::map<uint32_t, uint32_t> registers;

 private:
  uint32_t index_ = 0;
};

}  // namespace kova::test
