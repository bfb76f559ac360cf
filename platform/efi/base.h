#pragma once
// The firmware's basic types. Firmware calls and callbacks use the Microsoft calling convention (EFIAPI); everything
// else in the image uses the ordinary one.

#include <compare>
#include <cstddef>
#include <cstdint>

#include "common/status.h"

#define EFIAPI __attribute__((ms_abi))

namespace kova::efi {

using kova::Status;

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

// A GUID from its usual spelling: Guid{0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}}.

using Handle = void*;
using Event = void*;
using Tpl = uintptr_t;
using PhysicalAddress = uint64_t;
using VirtualAddress = uint64_t;
using Lba = uint64_t;
using Char16 = char16_t;

inline constexpr Tpl kTplApplication = 4;
inline constexpr Tpl kTplCallback = 8;
inline constexpr Tpl kTplNotify = 16;
inline constexpr Tpl kTplHighLevel = 31;

struct TableHeader {
  uint64_t signature;
  uint32_t revision;
  uint32_t header_size;
  uint32_t crc32;
  uint32_t reserved;
};
static_assert(sizeof(TableHeader) == 24);

enum class MemoryType : uint32_t {
  kReserved = 0,
  kLoaderCode = 1,
  kLoaderData = 2,
  kBootServicesCode = 3,
  kBootServicesData = 4,
  kRuntimeServicesCode = 5,
  kRuntimeServicesData = 6,
  kConventional = 7,
  kUnusable = 8,
  kAcpiReclaim = 9,
  kAcpiNvs = 10,
  kMemoryMappedIo = 11,
  kMemoryMappedIoPortSpace = 12,
  kPalCode = 13,
  kPersistent = 14,
};

enum class AllocateType : uint32_t { kAnyPages = 0, kMaxAddress = 1, kAddress = 2 };

struct MemoryDescriptor {
  uint32_t type;
  uint32_t pad;
  PhysicalAddress physical_start;
  VirtualAddress virtual_start;
  uint64_t number_of_pages;
  uint64_t attribute;
};
static_assert(sizeof(MemoryDescriptor) == 40);

struct Time {
  uint16_t year;  // 1900 - 9999
  uint8_t month;  // 1 - 12
  uint8_t day;    // 1 - 31
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t pad1;
  uint32_t nanosecond;
  int16_t time_zone;  // -1440 to 1440, or kUnspecifiedTimezone
  uint8_t daylight;
  uint8_t pad2;
};
static_assert(sizeof(Time) == 16);
inline constexpr int16_t kUnspecifiedTimezone = 0x07FF;

struct TimeCapabilities {
  uint32_t resolution;
  uint32_t accuracy;
  uint8_t sets_to_zero;
};

}  // namespace kova::efi
