#include "board/board_information.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/fan_controller.h"
#include "board/setup_driver.h"
#include "common/wide_format.h"
#include "kova/board_string_ids.h"
#include "platform/efi/driver_health.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

// A reading that follows a triangle wave: `level` plus up to `swing`, over `period` steps of the clock.
struct Wave {
  int32_t level;
  int32_t swing;
  uint32_t period;

  int32_t At(uint64_t step) const {
    if (period < 2) return level;
    const uint32_t half = period / 2;
    const auto phase = static_cast<uint32_t>(step % period);
    const uint32_t rise = phase <= half ? phase : period - phase;
    return level - swing / 2 + static_cast<int32_t>(int64_t{swing} * rise / half);
  }
};

struct Sensor {
  uint16_t id;
  Wave wave;
};
// What this board's monitor measures.
constexpr Sensor kTemperatures[] = {
    {sensor::kCpuTemperature, {452, 60, 40}},  // tenths of a degree
    {sensor::kBoardTemperature, {341, 20, 120}},
};
constexpr Sensor kVoltages[] = {
    {sensor::kCpuCore, {1100, 24, 14}},
    {sensor::kRail3v3, {3344, 16, 30}},
    {sensor::kRail5v, {5040, 20, 26}},
    {sensor::kRail12v, {12096, 48, 34}},
};
constexpr Sensor kFans[] = {
    {sensor::kCpuFan, {1210, 140, 40}},
    {sensor::kChassisFan, {905, 60, 120}},
};
// The voltages of the memory forms, by prompt id.
constexpr Sensor kRails[] = {
    {1876, {1100, 24, 14}}, {1902, {1000, 10, 22}}, {1984, {1350, 6, 18}}, {1987, {1800, 8, 30}}, {1990, {1050, 6, 26}},
    {1993, {2500, 10, 34}}, {1997, {675, 4, 20}},   {2005, {2500, 8, 28}}, {2007, {900, 6, 24}},
};

struct Slot {
  const char16_t* text;  // null for an empty slot
  uint64_t size_mb;
  uint64_t speed_mhz;
};
// Two modules, in the second slot of each channel as the board's manual asks for two.
constexpr Slot kSlots[] = {
    {nullptr, 0, 0},
    {u"KOVA DDR4 K32D8G", 8192, 3200},
    {nullptr, 0, 0},
    {u"KOVA DDR4 K32D8G", 8192, 3200},
};

// "SIBoardItemControl": what the setup pages show of the board.
constexpr efi::Guid kBoardItemControlGuid = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr size_t kBoardItemControlSize = 35;
constexpr size_t kBootMenuKeyByte = 1;      // F8 opens the boot menu from the dashboard
constexpr size_t kLargeLogoPromptByte = 7;  // the large-screen logo is not blanked
constexpr size_t kBoardLogoRowByte = 9;     // 0: the frame keeps its board logo row
constexpr size_t kInternetUpdateByte = 24;  // the updater offers the internet
constexpr efi::Guid kDriverHealthCountGuid = {
    0x6A3F1C52, 0x8B7E, 0x4D09, {0xA2, 0xC4, 0x5E, 0x19, 0xB0, 0xD7, 0xF3, 0x86}};

constexpr char kFallbackBrand[] = "AMD Ryzen 5 3600 6-Core Processor";
constexpr uint8_t kChipsetBridgeIndex = 5;  // bridge 1.1
constexpr uint8_t kMemoryProfiles = 0x03;
constexpr uint64_t kSecond = 1000;

struct State {
  uint64_t step = 0;
  std::map<uint16_t, int32_t> pinned;
  ProcessorInfoRecord processor{3600, 1000, 36000, 3200, 16384};
  HardwareMonitorProtocol monitor{};
  MemorySlotProtocol slots{};
  ProcessorBrandProtocol brand{};
  ProcessorBrandInfo brand_info{};
  std::string brand_text;
  ChipsetBridgeRecord bridge_record{};
  ChipsetBridgeProtocol bridge{};
  MemoryProfileProtocol profiles{};
  uint8_t profile = 0;
  uint8_t profile_mask = kMemoryProfiles;
  PlatformStatusProtocol status{};
  std::map<uint16_t, uint8_t> status_bytes;
  VoltageReaderProtocol readers[std::size(kVoltageReaders)]{};
  TimerEvent timer;
  efi::Handle handle = nullptr;
};
std::unique_ptr<State> Board;

template <size_t N>
int32_t Read(const Sensor (&table)[N], uint16_t sensor) {
  if (Board == nullptr) return 0;
  if (const auto pin = Board->pinned.find(sensor); pin != Board->pinned.end()) return pin->second;
  for (const Sensor& row : table)
    if (row.id == sensor) return row.wave.At(Board->step);
  return 0;
}

int32_t EFIAPI MonitorTemperature(uint16_t sensor) { return ReadTemperature(sensor); }
int32_t EFIAPI MonitorVoltage(uint16_t sensor) { return ReadVoltage(sensor); }
int32_t EFIAPI MonitorFan(uint16_t sensor) { return ReadFanSpeed(sensor); }

template <size_t I>
Status EFIAPI ReadRail(uint64_t* millivolts) {
  if (millivolts == nullptr) return Status::kInvalidParameter;
  *millivolts = static_cast<uint64_t>(Read(kRails, kVoltageReaders[I].prompt));
  return Status::kSuccess;
}

template <size_t... I>
void FillReaders(VoltageReaderProtocol* readers, std::index_sequence<I...>) {
  ((readers[I].read = ReadRail<I>), ...);
}

Status EFIAPI ReadSlot(uint8_t slot, MemorySlotRecord* record) {
  if (record == nullptr) return Status::kInvalidParameter;
  if (slot >= std::size(kSlots) || kSlots[slot].text == nullptr) return Status::kNotFound;
  *record = {};
  std::u16string_view(kSlots[slot].text).copy(record->module_text, MemorySlotRecord::kTextCharacters - 1);
  record->size_mb = kSlots[slot].size_mb;
  record->speed_mhz = kSlots[slot].speed_mhz;
  return Status::kSuccess;
}

Status EFIAPI GetBrand(ProcessorBrandProtocol*, uint64_t processor, const ProcessorBrandInfo** info) {
  if (info == nullptr || Board == nullptr) return Status::kInvalidParameter;
  if (processor != 0) return Status::kNotFound;
  *info = &Board->brand_info;
  return Status::kSuccess;
}

uint8_t EFIAPI ProfileMask() { return Board != nullptr ? Board->profile_mask : 0; }

// The mode the memory runs in for a profile (0 for none).
const char16_t* ModeName(uint8_t profile) {
  switch (profile) {
    case 1:
      return u"DDR4-3600 16-19-19-39 1.35V";
    case 2:
      return u"DDR4-3200 14-14-14-34 1.35V";
    default:
      return u"DDR4-2666 Auto";
  }
}

void ShowMode() {
  const std::u16string_view name = ModeName(Board->profile);
  std::fill(std::begin(Board->profiles.mode_name), std::end(Board->profiles.mode_name), u'\0');
  name.copy(Board->profiles.mode_name, MemoryProfileProtocol::kModeNameCharacters - 1);
}

// The profiles in the order the setup lists them: the ones present, then "Disabled".
std::vector<uint8_t> ListedProfiles() {
  std::vector<uint8_t> listed;
  for (uint8_t profile = 1; profile <= 2; ++profile) {
    if ((Board->profile_mask & (1u << (profile - 1))) != 0) listed.push_back(profile);
  }
  listed.push_back(0);
  return listed;
}

Status EFIAPI ApplyOption(uint8_t option) {
  if (Board == nullptr) return Status::kNotReady;
  const std::vector<uint8_t> listed = ListedProfiles();
  if (option >= listed.size()) return Status::kInvalidParameter;
  Board->profile = listed[option];
  ShowMode();
  return Status::kSuccess;
}

void EFIAPI CurrentOption(uint8_t* option) {
  if (option == nullptr) return;
  *option = 0xFF;
  if (Board == nullptr || Board->profile == 0) return;
  const std::vector<uint8_t> listed = ListedProfiles();
  const auto found = std::find(listed.begin(), listed.end(), Board->profile);
  if (found != listed.end()) *option = static_cast<uint8_t>(found - listed.begin());
}

Status EFIAPI WriteStatus(uint16_t index, uint8_t value) {
  if (Board == nullptr) return Status::kNotReady;
  Board->status_bytes[index] = value;
  return Status::kSuccess;
}
Status EFIAPI ReadStatus(uint16_t index, uint8_t* value) {
  if (Board == nullptr || value == nullptr) return Status::kInvalidParameter;
  const auto found = Board->status_bytes.find(index);
  *value = found == Board->status_bytes.end() ? 0 : found->second;
  return Status::kSuccess;
}

// The processor's own name (CPUID 0x80000002-4), trimmed; a fixed one when it has none.
std::string ProcessorBrand() {
  Hardware& hardware = GetHardware();
  if (hardware.Cpuid(cpuid::kHighestExtendedLeaf, 0).eax < cpuid::kBrandStringLast) return kFallbackBrand;
  char text[49] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    const CpuidResult part = hardware.Cpuid(cpuid::kBrandStringFirst + i, 0);
    const uint32_t words[] = {part.eax, part.ebx, part.ecx, part.edx};
    std::memcpy(text + size_t{16} * i, words, sizeof(words));
  }
  std::string brand(text);
  const size_t first = brand.find_first_not_of(' ');
  if (first == std::string::npos) return kFallbackBrand;
  brand.erase(0, first);
  while (!brand.empty() && brand.back() == ' ') brand.pop_back();
  return brand;
}

void EFIAPI OnSecond(efi::Event, void*) { StepBoardSensors(); }

}  // namespace

Status InstallBoardInformation() {
  if (Board != nullptr) return Status::kAlreadyStarted;
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  auto state = std::make_unique<State>();
  state->monitor = {MonitorTemperature, MonitorVoltage, MonitorFan};
  state->slots.read_slot = ReadSlot;
  state->brand_text = ProcessorBrand();
  state->brand_info.brand = state->brand_text.c_str();
  state->brand.get_info = GetBrand;
  state->bridge_record.bridge_index = kChipsetBridgeIndex;
  state->bridge.record = &state->bridge_record;
  state->profiles = {ProfileMask, ApplyOption, CurrentOption, {}};
  state->status = {WriteStatus, ReadStatus};
  FillReaders(state->readers, std::make_index_sequence<std::size(kVoltageReaders)>());
  Board = std::move(state);
  ShowMode();

  efi::Handle& handle = Board->handle;
  Status status = InstallProtocol(&handle, &Board->processor);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->monitor);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->slots);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->brand);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->bridge);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->profiles);
  if (IsOk(status)) status = InstallProtocol(&handle, &Board->status);
  for (size_t i = 0; i < std::size(kVoltageReaders) && IsOk(status); ++i) {
    status = boot->install_protocol_interface(&handle, &kVoltageReaders[i].guid, efi::InterfaceType::kNative,
                                              &Board->readers[i]);
  }
  if (IsOk(status)) {
    if (auto timer = TimerEvent::Create(OnSecond)) {
      Board->timer = std::move(*timer);
      status = Board->timer.SetPeriodicMilliseconds(kSecond);
    }
  }
  if (IsError(status)) {
    UninstallBoardInformation();
    return status;
  }
  uint8_t control[kBoardItemControlSize] = {};
  control[kBootMenuKeyByte] = 1;
  control[kLargeLogoPromptByte] = 1;
  control[kBoardLogoRowByte] = 0;
  control[kInternetUpdateByte] = 1;
  constexpr uint32_t kAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;
  const Status written = WriteVariable(u"SIBoardItemControl", kBoardItemControlGuid, kAttributes, ByteView(control));
  if (IsOk(written)) return written;
  // A copy with other attributes (kept from an older firmware) gives way to this board's.
  KOVA_TRY(DeleteVariable(u"SIBoardItemControl", kBoardItemControlGuid));
  return WriteVariable(u"SIBoardItemControl", kBoardItemControlGuid, kAttributes, ByteView(control));
}

Status PublishBoardStrings(efi::HiiHandle package_list) {
  if (Board == nullptr || package_list == nullptr) return Status::kNotReady;
  const std::u16string processor(Board->brand_text.begin(), Board->brand_text.end());
  const std::u16string memory = Sprintf(u"%d MB (DDR4 %dMHz)", Board->processor.memory_mb, Board->processor.memory_mhz);
  KOVA_TRY(SetStringInEveryLanguage(package_list, strings::kMainProcessorValue, processor));
  return SetStringInEveryLanguage(package_list, strings::kMainMemoryValue, memory);
}

Status PublishDriverHealthCount() {
  const auto count = static_cast<uint16_t>(LocateHandles<efi::DriverHealthProtocol>().size());
  return WriteVariableAs(u"DriverHealthCount", kDriverHealthCountGuid, efi::kVariableBootServiceAccess, count);
}

void UninstallBoardInformation() {
  if (Board == nullptr) return;
  std::unique_ptr<State> state = std::move(Board);
  (void)state->timer.Cancel();
  if (state->handle == nullptr) return;
  (void)UninstallProtocol(state->handle, &state->processor);
  (void)UninstallProtocol(state->handle, &state->monitor);
  (void)UninstallProtocol(state->handle, &state->slots);
  (void)UninstallProtocol(state->handle, &state->brand);
  (void)UninstallProtocol(state->handle, &state->bridge);
  (void)UninstallProtocol(state->handle, &state->profiles);
  (void)UninstallProtocol(state->handle, &state->status);
  if (efi::BootServices* boot = GetBootServices()) {
    for (size_t i = 0; i < std::size(kVoltageReaders); ++i)
      (void)boot->uninstall_protocol_interface(state->handle, &kVoltageReaders[i].guid, &state->readers[i]);
  }
}

void PinReading(uint16_t sensor, int32_t value) {
  if (Board) Board->pinned[sensor] = value;
}

void StepBoardSensors() {
  if (Board == nullptr) return;
  ++Board->step;
  // The processor boosts and falls back a little with its load.
  Board->processor.processor_mhz = static_cast<uint32_t>(Wave{3600, 100, 10}.At(Board->step));
}

ProcessorInfoRecord& LiveProcessorInfo() {
  static ProcessorInfoRecord none{};
  return Board ? Board->processor : none;
}

void SetMemoryProfileMask(uint8_t mask) {
  if (Board == nullptr) return;
  Board->profile_mask = mask;
  Board->profile = 0;
  ShowMode();
}

int32_t ReadTemperature(uint16_t sensor) { return Read(kTemperatures, sensor); }
int32_t ReadVoltage(uint16_t sensor) { return Read(kVoltages, sensor); }
int32_t ReadFanSpeed(uint16_t sensor) {
  // Once the setup programmed a fan's curve, the fan turns as the curve gives it at its temperature, within a
  // little of the wave.
  const int n = sensor == sensor::kCpuFan ? 0 : sensor == sensor::kChassisFan ? 1 : -1;
  if (Board == nullptr || n < 0 || Board->pinned.contains(sensor)) return Read(kFans, sensor);
  const uint16_t follows = n == 0 ? sensor::kCpuTemperature : sensor::kBoardTemperature;
  const auto duty = ProgrammedFanDuty(n, ReadTemperature(follows) / 10);
  if (!duty) return Read(kFans, sensor);
  const int32_t rpm = FanSpeedAtDuty(n, *duty);
  return rpm == 0 ? 0 : rpm + Wave{0, 20, 16}.At(Board->step);
}

}  // namespace kova::board
