#pragma once
// A machine with nothing behind its registers, as QEMU shows for unclaimed ones: ports read all ones, memory and
// MSRs zero, writes go nowhere, and the time-stamp counter moves on with every read. The host's default, and a
// base for a simulation that watches only a few registers.

#include "platform/hardware.h"

namespace kova {

class InertHardware : public Hardware {
 public:
  constexpr InertHardware() = default;

  uint8_t In8(uint16_t) override { return 0xFF; }
  uint16_t In16(uint16_t) override { return 0xFFFF; }
  uint32_t In32(uint16_t) override { return 0xFFFFFFFF; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override {}
  void Out32(uint16_t, uint32_t) override {}

  uint8_t Read8(uint64_t) override { return 0; }
  uint16_t Read16(uint64_t) override { return 0; }
  uint32_t Read32(uint64_t) override { return 0; }
  uint64_t Read64(uint64_t) override { return 0; }
  void Write8(uint64_t, uint8_t) override {}
  void Write16(uint64_t, uint16_t) override {}
  void Write32(uint64_t, uint32_t) override {}
  void Write64(uint64_t, uint64_t) override {}

  uint64_t ReadMsr(uint32_t) override { return 0; }
  void WriteMsr(uint32_t, uint64_t) override {}

  CpuidResult Cpuid(uint32_t, uint32_t) override { return {}; }
  uint64_t ReadTsc() override { return tsc_ += 1000; }

 private:
  uint64_t tsc_ = 0;
};

}  // namespace kova
