#pragma once
// The hand-off blocks that the early phase leaves in memory: a list of typed records, found through the
// configuration table, that begins with the hand-off information (boot mode, memory bounds) and ends with an end
// record.

#include "platform/efi/base.h"

namespace kova::efi {

inline constexpr Guid kHobListGuid = {0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

namespace hob_type {
inline constexpr uint16_t kHandoff = 0x0001;
inline constexpr uint16_t kMemoryAllocation = 0x0002;
inline constexpr uint16_t kResourceDescriptor = 0x0003;
inline constexpr uint16_t kGuidExtension = 0x0004;
inline constexpr uint16_t kFirmwareVolume = 0x0005;
inline constexpr uint16_t kCpu = 0x0006;
inline constexpr uint16_t kMemoryPool = 0x0007;
inline constexpr uint16_t kFirmwareVolume2 = 0x0009;
inline constexpr uint16_t kLoadPeimUnused = 0x000A;
inline constexpr uint16_t kUefiCapsule = 0x000B;
inline constexpr uint16_t kFirmwareVolume3 = 0x000C;
inline constexpr uint16_t kUnused = 0xFFFE;
inline constexpr uint16_t kEndOfHobList = 0xFFFF;
}  // namespace hob_type

enum class BootMode : uint32_t {
  kFullConfiguration = 0x00,
  kMinimalConfiguration = 0x01,
  kAssumingNoConfigurationChanges = 0x02,
  kFullConfigurationPlusDiagnostics = 0x03,
  kWithDefaultSettings = 0x04,
  kOnS4Resume = 0x05,
  kOnS5Resume = 0x06,
  kWithMfgModeSettings = 0x07,
  kOnS2Resume = 0x10,
  kOnS3Resume = 0x11,
  kOnFlashUpdate = 0x12,
  kInRecoveryMode = 0x20,
};

// Every record starts with this; hob_length (header included, a multiple of 8) leads to the next.
struct HobGenericHeader {
  uint16_t hob_type;
  uint16_t hob_length;
  uint32_t reserved;
};
static_assert(sizeof(HobGenericHeader) == 8);

struct HobHandoffInfoTable {
  HobGenericHeader header;
  uint32_t version;
  BootMode boot_mode;
  PhysicalAddress memory_top;
  PhysicalAddress memory_bottom;
  PhysicalAddress free_memory_top;
  PhysicalAddress free_memory_bottom;
  PhysicalAddress end_of_hob_list;
};
static_assert(offsetof(HobHandoffInfoTable, boot_mode) == 12);
static_assert(sizeof(HobHandoffInfoTable) == 56);

enum class ResourceType : uint32_t {
  kSystemMemory = 0,
  kMemoryMappedIo = 1,
  kIo = 2,
  kFirmwareDevice = 3,
  kMemoryMappedIoPort = 4,
  kMemoryReserved = 5,
  kIoReserved = 6,
};

struct HobResourceDescriptor {
  HobGenericHeader header;
  Guid owner;
  ResourceType resource_type;
  uint32_t resource_attribute;
  PhysicalAddress physical_start;
  uint64_t resource_length;
};
static_assert(offsetof(HobResourceDescriptor, physical_start) == 32);
static_assert(sizeof(HobResourceDescriptor) == 48);

// A record named by GUID; its data follows, up to hob_length.
struct HobGuidType {
  HobGenericHeader header;
  Guid name;
};
static_assert(sizeof(HobGuidType) == 24);

struct HobFirmwareVolume {
  HobGenericHeader header;
  PhysicalAddress base_address;
  uint64_t length;
};
static_assert(sizeof(HobFirmwareVolume) == 24);

}  // namespace kova::efi
