#include "tests/firmware/fw_cfg.h"

#include <algorithm>
#include <cstring>

#include "tests/firmware/hardware.h"

namespace kova::test {
namespace {

constexpr uint16_t kSignature = 0x0000;
constexpr uint16_t kFeatures = 0x0001;
constexpr uint16_t kFileDirectory = 0x0019;
constexpr uint16_t kFirstFile = 0x0020;
constexpr uint32_t kFeatureTraditional = 0x01;
constexpr uint32_t kFeatureDma = 0x02;
constexpr size_t kNameSize = 56;

constexpr uint32_t kDmaError = 0x01;
constexpr uint32_t kDmaRead = 0x02;
constexpr uint32_t kDmaSkip = 0x04;
constexpr uint32_t kDmaSelect = 0x08;
constexpr uint32_t kDmaWrite = 0x10;

uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }

void AppendBigEndian32(Bytes& out, uint32_t value) { AppendBytes(out, Swap32(value)); }

// The DMA request as the guest lays it out: control, length and address, all big-endian.
struct DmaAccess {
  uint32_t control;
  uint32_t length;
  uint64_t address;
};
static_assert(sizeof(DmaAccess) == 16);

}  // namespace

FwCfg::FwCfg(SimulatedHardware& hardware) {
  items_.push_back({kSignature, "", Bytes{'Q', 'E', 'M', 'U'}});
  Bytes features;
  AppendBytes(features, kFeatureTraditional | kFeatureDma);
  items_.push_back({kFeatures, "", features});
  hardware.AttachPort(kSelectorPort, {nullptr, [this](uint64_t value) { Select(static_cast<uint16_t>(value)); }});
  hardware.AttachPort(kDataPort, {[this]() -> uint64_t {
                                    const Bytes* data = Selected();
                                    if (data == nullptr || offset_ >= data->size()) return 0;
                                    return (*data)[offset_++];
                                  },
                                  nullptr});
  hardware.AttachPort(kDmaHighPort,
                      {nullptr, [this](uint64_t value) { dma_high_ = Swap32(static_cast<uint32_t>(value)); }});
  hardware.AttachPort(kDmaLowPort,
                      {nullptr, [this](uint64_t value) {
                         RunDma(static_cast<uint64_t>(dma_high_) << 32 | Swap32(static_cast<uint32_t>(value)));
                         dma_high_ = 0;
                       }});
  directory_ = Directory();
}

uint16_t FwCfg::AddFile(std::string name, ByteView contents) {
  uint16_t selector = kFirstFile;
  for (const auto& item : items_) selector = std::max<uint16_t>(selector, static_cast<uint16_t>(item.selector + 1));
  items_.push_back({selector, std::move(name), Bytes(contents.begin(), contents.end())});
  directory_ = Directory();
  return selector;
}

Bytes FwCfg::Directory() const {
  Bytes directory;
  uint32_t count = 0;
  for (const auto& item : items_) count += item.selector >= kFirstFile;
  AppendBigEndian32(directory, count);
  for (const auto& item : items_) {
    if (item.selector < kFirstFile) continue;
    AppendBigEndian32(directory, static_cast<uint32_t>(item.data.size()));
    directory.push_back(static_cast<uint8_t>(item.selector >> 8));
    directory.push_back(static_cast<uint8_t>(item.selector));
    directory.push_back(0);
    directory.push_back(0);
    Bytes name(kNameSize, 0);
    std::memcpy(name.data(), item.name.data(), std::min(item.name.size(), kNameSize - 1));
    AppendBytes(directory, ByteView(name));
  }
  return directory;
}

const Bytes* FwCfg::Selected() const {
  if (selector_ == kFileDirectory) return &directory_;
  for (const auto& item : items_) {
    if (item.selector == selector_) return &item.data;
  }
  return nullptr;
}

void FwCfg::Select(uint16_t selector) {
  selector_ = selector;
  offset_ = 0;
}

void FwCfg::RunDma(uint64_t address) {
  auto* access = reinterpret_cast<DmaAccess*>(address);
  const uint32_t control = Swap32(access->control);
  const uint32_t length = Swap32(access->length);
  const uint64_t target = __builtin_bswap64(access->address);
  if ((control & kDmaSelect) != 0) Select(static_cast<uint16_t>(control >> 16));
  const Bytes* data = Selected();
  if ((control & kDmaWrite) != 0 || data == nullptr) {
    // The files are read-only, as QEMU's are by default.
    access->control = Swap32(kDmaError);
    return;
  }
  if ((control & kDmaRead) != 0) {
    auto* out = reinterpret_cast<uint8_t*>(target);
    const uint64_t available = offset_ < data->size() ? data->size() - offset_ : 0;
    const uint64_t count = std::min<uint64_t>(length, available);
    if (count != 0) std::memcpy(out, data->data() + offset_, count);
    // Past the end the device reads zeros.
    if (length > count) std::memset(out + count, 0, length - count);
  }
  if ((control & (kDmaRead | kDmaSkip)) != 0) offset_ += length;
  access->control = 0;
}

}  // namespace kova::test
