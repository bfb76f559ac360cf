#pragma once
// QEMU's configuration device on the simulated ports: a selector at 0x510, a data port at 0x511 and the DMA address
// at 0x514/0x518 (big-endian halves; writing the low half starts the transfer). Selector 0x19 is the file directory.
// A test adds named files, as `-fw_cfg name=opt/fv,file=...` does.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace kova::test {

class SimulatedHardware;

class FwCfg {
 public:
  static constexpr uint16_t kSelectorPort = 0x510;
  static constexpr uint16_t kDataPort = 0x511;
  static constexpr uint16_t kDmaHighPort = 0x514;
  static constexpr uint16_t kDmaLowPort = 0x518;

  explicit FwCfg(SimulatedHardware& hardware);

  // Adds a file under the next free selector (from 0x20 up) and returns the selector.
  uint16_t AddFile(std::string name, ByteView contents);

 private:
  struct Item {
    uint16_t selector;
    std::string name;
    Bytes data;
  };

  const Bytes* Selected() const;
  void Select(uint16_t selector);
  void RunDma(uint64_t address);
  Bytes Directory() const;

  std::vector<Item> items_;
  Bytes directory_;
  uint16_t selector_ = 0;
  uint64_t offset_ = 0;
  uint32_t dma_high_ = 0;
};

}  // namespace kova::test
