#include "board/fw_cfg.h"

#include <cstring>

#include "platform/hardware.h"

namespace kova::board {
namespace {

constexpr uint16_t kSelectorPort = 0x510;
constexpr uint16_t kDataPort = 0x511;
constexpr uint16_t kDmaHighPort = 0x514;
constexpr uint16_t kDmaLowPort = 0x518;

constexpr uint16_t kSignatureSelector = 0x00;
constexpr uint16_t kFeaturesSelector = 0x01;
constexpr uint16_t kDirectorySelector = 0x19;
constexpr uint32_t kFeatureDma = 0x02;

constexpr uint32_t kDmaError = 0x01;
constexpr uint32_t kDmaRead = 0x02;
constexpr uint32_t kDmaSelect = 0x08;

constexpr size_t kNameSize = 56;

// The device's DMA descriptor, big-endian.
struct DmaAccess {
  uint32_t control;
  uint32_t length;
  uint64_t address;
};
static_assert(sizeof(DmaAccess) == 16);

void Select(uint16_t selector) { GetHardware().Out16(kSelectorPort, selector); }

void ReadBytes(void* out, size_t size) {
  auto* bytes = static_cast<uint8_t*>(out);
  Hardware& hardware = GetHardware();
  for (size_t i = 0; i < size; ++i) bytes[i] = hardware.In8(kDataPort);
}

uint32_t ReadBigEndian32() {
  uint8_t b[4];
  ReadBytes(b, sizeof(b));
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

bool HasDma() {
  Select(kFeaturesSelector);
  uint32_t features = 0;
  ReadBytes(&features, sizeof(features));  // little-endian, unlike the rest
  return (features & kFeatureDma) != 0;
}

bool ReadByDma(uint16_t selector, MutableByteView out) {
  volatile DmaAccess access{__builtin_bswap32(uint32_t{selector} << 16 | kDmaSelect | kDmaRead),
                            __builtin_bswap32(static_cast<uint32_t>(out.size())),
                            __builtin_bswap64(reinterpret_cast<uint64_t>(out.data()))};
  const auto address = reinterpret_cast<uint64_t>(&access);
  GetHardware().Out32(kDmaHighPort, __builtin_bswap32(static_cast<uint32_t>(address >> 32)));
  GetHardware().Out32(kDmaLowPort, __builtin_bswap32(static_cast<uint32_t>(address)));
  // The device clears the control word when it is done, or leaves the error bit.
  uint32_t control;
  do {
    control = __builtin_bswap32(access.control);
  } while ((control & ~kDmaError) != 0);
  asm volatile("" ::: "memory");
  return (control & kDmaError) == 0;
}

}  // namespace

bool FwCfgPresent() {
  Select(kSignatureSelector);
  char signature[4];
  ReadBytes(signature, sizeof(signature));
  return memcmp(signature, "QEMU", 4) == 0;
}

std::optional<FwCfgFile> FwCfgFind(std::string_view name) {
  Select(kDirectorySelector);
  const uint32_t count = ReadBigEndian32();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = ReadBigEndian32();
    uint8_t selector[2];
    uint8_t reserved[2];
    char entry_name[kNameSize];
    ReadBytes(selector, sizeof(selector));
    ReadBytes(reserved, sizeof(reserved));
    ReadBytes(entry_name, sizeof(entry_name));
    const std::string_view found(entry_name, strnlen(entry_name, kNameSize));
    if (found == name) return FwCfgFile{static_cast<uint16_t>(selector[0] << 8 | selector[1]), size};
  }
  return std::nullopt;
}

bool FwCfgRead(const FwCfgFile& file, MutableByteView out) {
  if (out.size() < file.size) return false;
  const MutableByteView target = out.first(file.size);
  if (HasDma()) return ReadByDma(file.selector, target);
  Select(file.selector);
  ReadBytes(target.data(), target.size());
  return true;
}

}  // namespace kova::board
