#include "board/flash_volume.h"

#include <array>
#include <cstring>

#include "board/log.h"
#include "board/volume_header.h"
#include "platform/efi/pci_io.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr uint16_t kFlashVendor = 0x1AF4;
constexpr uint16_t kFlashDevice = 0x1110;
constexpr uint64_t kPageSize = 4096;

}  // namespace

efi::PciIoProtocol* FindFlashChip() {
  for (efi::Handle handle : LocateHandles<efi::PciIoProtocol>()) {
    auto* pci = HandleProtocol<efi::PciIoProtocol>(handle);
    if (pci == nullptr) continue;
    uint16_t ids[2] = {};
    if (IsError(pci->pci.read(pci, efi::PciIoWidth::kUint16, efi::kPciVendorIdOffset, 2, ids))) continue;
    if (ids[0] == kFlashVendor && ids[1] == kFlashDevice) return pci;
  }
  return nullptr;
}

uint64_t FlashWindowSize(efi::PciIoProtocol* pci) {
  void* resources = nullptr;
  if (IsError(pci->get_bar_attributes(pci, kFlashBar, nullptr, &resources)) || resources == nullptr) return 0;
  // An address-space descriptor: tag 0x8A, then the length at byte 38.
  const auto* bytes = static_cast<const uint8_t*>(resources);
  uint64_t size = 0;
  if (bytes[0] == 0x8A) memcpy(&size, bytes + 38, sizeof(size));
  GetBootServices()->free_pool(resources);
  return size;
}

std::optional<MutableByteView> ReadFlashVolume() {
  efi::PciIoProtocol* pci = FindFlashChip();
  if (pci == nullptr) return std::nullopt;
  pci->attributes(pci, efi::PciIoAttributeOperation::kEnable, efi::kPciIoAttributeMemory, nullptr);
  const uint64_t window = FlashWindowSize(pci);
  std::array<uint8_t, kVolumeHeaderProbe> header{};
  if (IsError(pci->mem.read(pci, efi::PciIoWidth::kUint32, kFlashBar, 0, header.size() / 4, header.data()))) {
    Log("flash chip not readable");
    return std::nullopt;
  }
  const auto length = VolumeLength(header, window != 0 ? window : UINT32_MAX);
  if (!length) {
    Log("flash chip holds no volume");
    return std::nullopt;
  }
  efi::PhysicalAddress address = 0;
  const uint64_t pages = (*length + kPageSize - 1) / kPageSize;
  if (IsError(GetBootServices()->allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData, pages,
                                                &address))) {
    return std::nullopt;
  }
  auto* volume = reinterpret_cast<uint8_t*>(address);
  // Volumes are 8-aligned in length; read what is left over byte by byte all the same.
  const uint64_t words = *length / 4;
  Status status = pci->mem.read(pci, efi::PciIoWidth::kUint32, kFlashBar, 0, words, volume);
  if (!IsError(status) && *length % 4 != 0) {
    status = pci->mem.read(pci, efi::PciIoWidth::kUint8, kFlashBar, words * 4, *length % 4, volume + words * 4);
  }
  if (IsError(status)) {
    GetBootServices()->free_pages(address, pages);
    return std::nullopt;
  }
  return MutableByteView(volume, *length);
}

}  // namespace kova::board
