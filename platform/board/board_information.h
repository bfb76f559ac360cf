#pragma once
// The board-information services that a board's firmware publishes for the setup pages: the processor and memory
// record, the hardware monitor, voltage readers, the memory-slot (SPD) reader, the processor brand string, the
// chipset-bridge record, the memory-profile service and the platform status byte. Only the members that the setup
// reads are named; what lies behind them belongs to the board.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

// Read in place: five values that the board keeps current.
struct ProcessorInfoRecord {
  static constexpr efi::Guid kGuid = {0xC95F8BD2, 0x6C07, 0x488D, {0x95, 0xD3, 0x60, 0x35, 0x97, 0xAC, 0xFA, 0xBF}};

  uint32_t processor_mhz;
  uint32_t base_clock_tenth_mhz;
  uint32_t ratio_thousandths;
  uint32_t memory_mhz;
  uint32_t memory_mb;
};
static_assert(sizeof(ProcessorInfoRecord) == 20);

// Readings by sensor id: a temperature in tenths of a degree Celsius, a voltage in millivolts, a fan speed in RPM.
struct HardwareMonitorProtocol {
  static constexpr efi::Guid kGuid = {0x4F52A445, 0x7682, 0x45AB, {0xCE, 0xB2, 0x15, 0x2E, 0x0C, 0x2D, 0xB4, 0xE6}};

  int32_t(EFIAPI* temperature)(uint16_t sensor);
  int32_t(EFIAPI* voltage)(uint16_t sensor);
  int32_t(EFIAPI* fan_speed)(uint16_t sensor);
};
static_assert(sizeof(HardwareMonitorProtocol) == 24);

// The sensors of this board's monitor.
namespace sensor {
inline constexpr uint16_t kCpuTemperature = 2543;
inline constexpr uint16_t kBoardTemperature = 2545;
inline constexpr uint16_t kCpuFan = 2547;
inline constexpr uint16_t kChassisFan = 2549;
inline constexpr uint16_t kCpuCore = 2551;
inline constexpr uint16_t kRail3v3 = 2553;
inline constexpr uint16_t kRail5v = 2555;
inline constexpr uint16_t kRail12v = 2557;
}  // namespace sensor

// One voltage, in millivolts; each voltage of the memory forms has an interface of its own with this layout.
struct VoltageReaderProtocol {
  Status(EFIAPI* read)(uint64_t* millivolts);
};
static_assert(sizeof(VoltageReaderProtocol) == 8);

// The DRAM voltage's reader.
inline constexpr efi::Guid kDramVoltageGuid = {
    0x6895BF48, 0x92A7, 0x4AAE, {0xBD, 0xC8, 0x7E, 0x8B, 0x12, 0x31, 0xC4, 0xFF}};

// The reader of each voltage of the memory forms, by the prompt string id of its question.
struct VoltageReaderRow {
  uint16_t prompt;
  efi::Guid guid;
};
inline constexpr VoltageReaderRow kVoltageReaders[] = {
    {1876, {0x2AE82C66, 0x56F0, 0x47CC, {0xAC, 0x88, 0x64, 0x13, 0xDF, 0x3D, 0x2B, 0x13}}},  // VDDCR CPU
    {1902, {0x6AFC9097, 0x9A43, 0x4BDC, {0x80, 0xBF, 0x48, 0x71, 0x67, 0x96, 0x7D, 0xB8}}},  // VDDCR SOC
    {1984, kDramVoltageGuid},
    {1987, {0xD9E31335, 0x3EAE, 0x43A0, {0x92, 0x7D, 0x35, 0x3E, 0x73, 0x0E, 0x9C, 0x02}}},  // 1.8 V PLL
    {1990, {0x7A820971, 0x026C, 0x4413, {0x85, 0x09, 0xD1, 0x28, 0x27, 0x4A, 0x2B, 0x7B}}},  // 1.05 V chipset
    {1993, {0x100B7135, 0x7E0D, 0x4F78, {0xA0, 0x11, 0x5C, 0xBD, 0x68, 0x39, 0xE9, 0x2A}}},  // 2.5 V chipset
    {1997, {0x9655D846, 0x8F47, 0x4C1C, {0xBC, 0x18, 0x97, 0xC1, 0x83, 0x73, 0x93, 0xAE}}},  // VTT DDR
    {2005, {0xBA096440, 0x09FB, 0x4703, {0xA9, 0xFB, 0x10, 0xEF, 0x9C, 0xA4, 0x07, 0x78}}},  // VPP memory
    {2007, {0xB5C460EC, 0xF065, 0x4B46, {0xA4, 0x6C, 0x57, 0xA5, 0x79, 0xB0, 0xBD, 0xA3}}},  // VDDP
};

// The record that the memory-slot reader fills for one slot.
struct MemorySlotRecord {
  static constexpr size_t kTextCharacters = 52;

  char16_t module_text[kTextCharacters];  // terminated
  uint64_t size_mb;
  uint64_t speed_mhz;
  uint8_t reserved[760];
};
static_assert(offsetof(MemorySlotRecord, size_mb) == 104 && offsetof(MemorySlotRecord, speed_mhz) == 112);
static_assert(sizeof(MemorySlotRecord) == 880);

struct MemorySlotProtocol {
  static constexpr efi::Guid kGuid = {0x2B1A35EE, 0xE799, 0x40B4, {0xA7, 0xBB, 0xB3, 0xEA, 0x35, 0x35, 0xD1, 0xC7}};

  // EFI_NOT_FOUND for an empty slot.
  Status(EFIAPI* read_slot)(uint8_t slot, MemorySlotRecord* record);
};

struct ProcessorBrandInfo {
  uint64_t family;
  uint64_t model;
  const char* brand;  // ASCII, terminated
};
static_assert(offsetof(ProcessorBrandInfo, brand) == 16);

struct ProcessorBrandProtocol {
  static constexpr efi::Guid kGuid = {0xF109F361, 0x370C, 0x4D9C, {0xB1, 0xAB, 0x7C, 0xA2, 0xD4, 0xC8, 0xB3, 0xFF}};

  Status(EFIAPI* get_info)(ProcessorBrandProtocol* self, uint64_t processor, const ProcessorBrandInfo** info);
};

// Where the chipset hangs: byte 29 of the record is the index (0-19) of the processor's bridge, 0xFF for none.
struct ChipsetBridgeRecord {
  static constexpr uint8_t kNoBridge = 0xFF;

  uint8_t reserved[29];
  uint8_t bridge_index;
  uint8_t reserved2[2];
};
static_assert(offsetof(ChipsetBridgeRecord, bridge_index) == 29);

struct ChipsetBridgeProtocol {
  static constexpr efi::Guid kGuid = {0xDB4A79AC, 0x5BBB, 0x4625, {0xA6, 0x9E, 0xFE, 0xBF, 0x9D, 0x6D, 0x95, 0xEB}};

  uint64_t reserved[3];
  const ChipsetBridgeRecord* record;
};
static_assert(offsetof(ChipsetBridgeProtocol, record) == 24);

// The memory modules' overclocking profiles: a mask of the profiles present (bit 0 profile 1, bit 1 profile 2), the
// choice by its place in the list the setup offers for that mask (the profiles present, then "Disabled"), the place
// chosen now (0xFF for none) and the name of the memory mode in use.
struct MemoryProfileProtocol {
  static constexpr efi::Guid kGuid = {0x20E28787, 0xDF32, 0x4BDA, {0xB7, 0xE7, 0xCB, 0xBD, 0xA3, 0x37, 0x1E, 0xF8}};
  static constexpr size_t kModeNameCharacters = 40;

  uint8_t(EFIAPI* profile_mask)();
  Status(EFIAPI* apply_option)(uint8_t option);
  void(EFIAPI* current_option)(uint8_t* option);
  char16_t mode_name[kModeNameCharacters];  // terminated
};
static_assert(offsetof(MemoryProfileProtocol, current_option) == 16 &&
              offsetof(MemoryProfileProtocol, mode_name) == 24);

// A byte store of the platform: the byte at kMemoryGeneration tells the memory controller in its low nibble (1 the
// older DCT controller, 2 to 5 UMC controllers) and a platform variant in bit 7.
struct PlatformStatusProtocol {
  static constexpr efi::Guid kGuid = {0x9851740C, 0x22E0, 0x440D, {0x90, 0x90, 0xEF, 0x2D, 0x71, 0xC2, 0x51, 0xC9}};
  static constexpr uint16_t kMemoryGeneration = 0x83B0;

  Status(EFIAPI* write)(uint16_t index, uint8_t value);
  Status(EFIAPI* read)(uint16_t index, uint8_t* value);
};

}  // namespace kova::board
