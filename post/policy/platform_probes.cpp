#include "post/policy/platform_probes.h"

#include <algorithm>
#include <iterator>

#include "platform/board/board_information.h"
#include "platform/device_path.h"
#include "platform/efi/pci_io.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"

namespace kova::post {
namespace {

constexpr uint32_t kSignatureMask = 0x0FFF0F00;
constexpr uint32_t kPackageShift = 28;
constexpr uint32_t kModelMask = 0x00FF0FF0;
constexpr uint32_t kModel800F8 = 0x00800F80;
constexpr uint8_t kUnknownGeneration = 255;

// The socket processors by generation, the first one first.
constexpr uint32_t kGenerationSignatures[] = {0x00660F00, 0x00800F00, 0x00810F00, 0x00820F00, 0x00870F00};

// The chipset's own SATA controllers (vendor and device id), at device 0 function 1 of their bus.
constexpr uint32_t kChipsetSata[] = {0x43B51022, 0x43B61022, 0x43B71022, 0x43B81022, 0x43BD1022, 0x43C81022};
constexpr uint64_t kPcieWindow = 0xF8000000;
constexpr uint64_t kClassCodeRegister = 0x0A;  // sub-class and base class
constexpr uint16_t kSataClass = 0x0106;
constexpr uint16_t kNvmeClass = 0x0108;

constexpr uint8_t kLowNibble = 0x0F;
constexpr uint8_t kTopBit = 0x80;

}  // namespace

CpuIdentity ReadCpuIdentity() {
  const CpuidResult r = GetHardware().Cpuid(cpuid::kExtendedProcessorInfo, 0);
  return {r.eax & kSignatureMask, r.ebx >> kPackageShift, r.eax};
}

uint8_t GetCpuGeneration() {
  const CpuIdentity cpu = ReadCpuIdentity();
  if (cpu.package != kSocketPackage) return kUnknownGeneration;
  const auto* found = std::find(std::begin(kGenerationSignatures), std::end(kGenerationSignatures), cpu.signature);
  if (found == std::end(kGenerationSignatures)) return kUnknownGeneration;
  return static_cast<uint8_t>(found - std::begin(kGenerationSignatures) + 1);
}

bool IsCpuModel800F8() { return (ReadCpuIdentity().eax & kModelMask) == kModel800F8; }

bool IsAddOnStorageController(ByteView device_path) {
  auto path = DevicePath::Parse(device_path);
  efi::BootServices* boot = GetBootServices();
  if (!path || boot == nullptr) return false;
  efi::DevicePathProtocol* remaining = path->get_mutable();
  efi::Handle handle = nullptr;
  if (IsError(boot->locate_device_path(&efi::PciIoProtocol::kGuid, &remaining, &handle))) return false;
  auto* pci = HandleProtocol<efi::PciIoProtocol>(handle);
  if (pci == nullptr) return false;
  uint64_t segment = 0, bus = 0, device = 0, function = 0;
  if (IsError(pci->get_location(pci, &segment, &bus, &device, &function))) return false;
  const uint64_t config = kPcieWindow + (((bus * 32 + device) * 8 + function) << 12);
  Hardware& hardware = GetHardware();
  const uint32_t id = hardware.Read32(config);
  if (device == 0 && function == 1 &&
      std::find(std::begin(kChipsetSata), std::end(kChipsetSata), id) != std::end(kChipsetSata)) {
    return false;
  }
  const uint16_t class_word = hardware.Read16(config + kClassCodeRegister);
  return class_word == kSataClass || class_word == kNvmeClass;
}

Status ReadPlatformStatusByte(uint8_t& low_nibble, bool& top_bit) {
  low_nibble = 0;
  top_bit = false;
  auto* service = LocateProtocol<board::PlatformStatusProtocol>();
  if (service == nullptr) return Status::kNotFound;
  uint8_t value = 0;
  const Status status = service->read(board::PlatformStatusProtocol::kMemoryGeneration, &value);
  if (IsError(status)) return status;
  low_nibble = value & kLowNibble;
  top_bit = (value & kTopBit) != 0;
  return Status::kSuccess;
}

}  // namespace kova::post
