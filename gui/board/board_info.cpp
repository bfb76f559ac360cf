#include "gui/board/board_info.h"

#include <algorithm>
#include <cstring>

#include "common/wide_format.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "gui/board/dram_registers.h"
#include "platform/efi/guids.h"
#include "platform/efi/hob.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/post_state.h"
#include "post/policy/platform_probes.h"

namespace kova::gui {

// The storage list (storage_devices.cpp).
std::u16string_view StorageEntryText(uint8_t n);

namespace {

constexpr efi::Guid kOcStoreGuid = {0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
constexpr char16_t kSetupName[] = u"Setup";
constexpr char16_t kBreezeName[] = u"Breeze";
constexpr char16_t kOcStoreName[] = u"VARSTORE_OCMR_SETTINGS_NAME";

// "Setup" bytes.
constexpr size_t kTuningPresetByte = 456;
constexpr size_t kPageAnimationByte = 457;
constexpr uint8_t kPresetCount = 4;
enum TuningPreset : uint8_t { kPowerSaving = 0, kNormal = 1, kOptimal = 2, kCustomized = 3 };
// The O.C. store's bytes that the presets set.
constexpr size_t kEcoModeByte = 20;
constexpr size_t kBoostByte = 15;
constexpr uint8_t kNoSnapshot = 0xFF;
// "Breeze": the fans' low speed limits, in hundreds of RPM less one.
constexpr size_t kCpuFanLimitByte = 4;
constexpr size_t kChassisFanLimitByte = 22;

constexpr std::string_view kBoardName = "VALEX B100M-K";
constexpr size_t kBrandLineLength = 38;

constexpr const char16_t* kSlotNames[] = {u"DIMM_A1", u"DIMM_A2", u"DIMM_B1", u"DIMM_B2"};

BoardInfoSeams Seams{FindEngineCachedVariable, nullptr, nullptr};
board::MemoryProfileProtocol* MemoryProfile = nullptr;
DramChannels Channels;
uint8_t EcoSnapshot = kNoSnapshot;
uint8_t BoostSnapshot = kNoSnapshot;

std::optional<MutableByteView> Cached(std::u16string_view name, const efi::Guid& guid) {
  if (Seams.find_cached_variable == nullptr) return std::nullopt;
  return Seams.find_cached_variable(name, guid);
}

// A byte that the variable lacks reads 0.
uint8_t ByteAt(MutableByteView bytes, size_t offset) { return offset < bytes.size() ? bytes[offset] : 0; }
// ... and is never written.
void SetByte(MutableByteView bytes, size_t offset, uint8_t value) {
  if (offset < bytes.size()) bytes[offset] = value;
}

std::u16string Cut(std::u16string text) {
  if (text.size() > kMaxTextCharacters) text.resize(kMaxTextCharacters);
  return text;
}

const board::ProcessorInfoRecord* ProcessorInfo() { return LocateProtocol<board::ProcessorInfoRecord>(); }

uint64_t SignExtended(int32_t reading) { return static_cast<uint64_t>(static_cast<int64_t>(reading)); }

uint64_t MonitorReading(int32_t (EFIAPI* board::HardwareMonitorProtocol::*read)(uint16_t), uint16_t sensor,
                        int32_t divisor = 1) {
  const auto* monitor = LocateProtocol<board::HardwareMonitorProtocol>();
  if (monitor == nullptr || monitor->*read == nullptr) return 0;
  return SignExtended((monitor->*read)(sensor) / divisor);
}

uint64_t ReadVoltageReader(const efi::Guid& guid) {
  auto* reader = static_cast<board::VoltageReaderProtocol*>(internal::LocateProtocol(guid));
  uint64_t millivolts = 0;
  if (reader == nullptr || reader->read == nullptr || IsError(reader->read(&millivolts))) return 0;
  return millivolts;
}

uint64_t GetBoardValue(int32_t id) {
  using Monitor = board::HardwareMonitorProtocol;
  const board::ProcessorInfoRecord* info = ProcessorInfo();
  const auto field = [info](uint32_t board::ProcessorInfoRecord::*member) -> uint64_t {
    return info ? info->*member : 0;
  };
  switch (id) {
    case board_value::kProcessorMhz:
      return field(&board::ProcessorInfoRecord::processor_mhz);
    case board_value::kBaseClock:
      return field(&board::ProcessorInfoRecord::base_clock_tenth_mhz);
    case board_value::kRatio:
      return field(&board::ProcessorInfoRecord::ratio_thousandths);
    case board_value::kCoreVoltage:
      return MonitorReading(&Monitor::voltage, board::sensor::kCpuCore);
    case board_value::kProcessorTemperature:
      return MonitorReading(&Monitor::temperature, board::sensor::kCpuTemperature, 10);
    case board_value::kBoardTemperature:
      return MonitorReading(&Monitor::temperature, board::sensor::kBoardTemperature, 10);
    case board_value::kMemoryMhz:
      return field(&board::ProcessorInfoRecord::memory_mhz);
    case board_value::kDramVoltage:
      return ReadVoltageReader(board::kDramVoltageGuid);
    case board_value::kMemoryMb:
      return field(&board::ProcessorInfoRecord::memory_mb);
    case board_value::kRail12v:
      return MonitorReading(&Monitor::voltage, board::sensor::kRail12v);
    case board_value::kRail5v:
      return MonitorReading(&Monitor::voltage, board::sensor::kRail5v);
    case board_value::kRail3v3:
      return MonitorReading(&Monitor::voltage, board::sensor::kRail3v3);
    case board_value::kCpuFan:
      return MonitorReading(&Monitor::fan_speed, board::sensor::kCpuFan);
    case board_value::kChassisFan:
      return MonitorReading(&Monitor::fan_speed, board::sensor::kChassisFan);
    case 16:
    case 17:
    case 18:
    case 19:
      return MonitorReading(&Monitor::fan_speed, 0);
    default:
      return 0;
  }
}

void GetDimmSlotText(uint8_t slot, std::optional<std::u16string>& text) {
  if (text || slot >= std::size(kSlotNames)) return;
  std::u16string built =
      std::u16string(kLabelColour) + Sprintf(u"%s: ", kSlotNames[slot]) + std::u16string(kValueColour);
  if (auto* slots = LocateProtocol<board::MemorySlotProtocol>()) {
    board::MemorySlotRecord record{};
    if (slots->read_slot && IsOk(slots->read_slot(slot, &record))) {
      record.module_text[board::MemorySlotRecord::kTextCharacters - 1] = 0;
      built += Sprintf(u"%s %dMB %dMHz", std::u16string_view(record.module_text), record.size_mb, record.speed_mhz);
    } else {
      built += u"N/A";
    }
  }
  text = Cut(std::move(built));
}

std::u16string Marked(bool marked, std::u16string text) {
  return marked ? std::u16string(kWarningColour) + text : text;
}

std::u16string Degrees(uint64_t value, int64_t warning_at) {
  const auto degrees = static_cast<int64_t>(value);
  return Marked(degrees >= warning_at, Sprintf(u"%d", degrees) + u"\u00B0C");
}

void GetBoardInfoText(int32_t index, std::optional<std::u16string>& text, uint64_t& raw) {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  const auto breeze = Cached(kBreezeName, efi::kSetupVariableGuid);
  if (!setup || !breeze) return;
  const auto volts = [](int32_t id, int64_t low, int64_t high) {
    const auto value = static_cast<int64_t>(GetBoardValue(id));
    return FormatVolts(value, value < low || value > high);
  };
  const auto fan = [&](int32_t id, size_t limit_byte) {
    raw = GetBoardValue(id);
    return FormatFanText(raw, ByteAt(*breeze, limit_byte));
  };
  switch (index) {
    case 0: {
      // The running firmware's version, as the version line under the bottom bar names it.
      const post::VersionNumbers version = post::CurrentVersionNumbers();
      text = Cut(Sprintf(u"%a    BIOS Ver. %x.%02x", kBoardName, version.major, version.minor));
      return;
    }
    case 1: {
      auto* brand = LocateProtocol<board::ProcessorBrandProtocol>();
      const board::ProcessorBrandInfo* info = nullptr;
      if (brand == nullptr || brand->get_info == nullptr || IsError(brand->get_info(brand, 0, &info)) ||
          info == nullptr || info->brand == nullptr) {
        text = u" ";
        return;
      }
      text = Cut(Sprintf(u"%a", WrapBrandString(info->brand)));
      return;
    }
    case 2:
      text = Sprintf(u"%d MHz", GetBoardValue(board_value::kProcessorMhz));
      return;
    case 3: {
      const uint64_t clock = GetBoardValue(board_value::kBaseClock);
      text = Sprintf(u"%d.%d MHz", clock / 10, clock % 10);
      return;
    }
    case 4:
      text = FormatRatio(GetBoardValue(board_value::kRatio));
      return;
    case 5:
      text = volts(board_value::kCoreVoltage, INT64_MIN, 1630);
      return;
    case 6:
      text = Degrees(GetBoardValue(board_value::kProcessorTemperature), 85);
      return;
    case 7:
      text = Degrees(GetBoardValue(board_value::kBoardTemperature), 60);
      return;
    case 8:
      text =
          Sprintf(u"%d MB (DDR4 %dMHz)", GetBoardValue(board_value::kMemoryMb), GetBoardValue(board_value::kMemoryMhz));
      return;
    case 9:
      text = Sprintf(u"%d MHz", GetBoardValue(board_value::kMemoryMhz));
      return;
    case 10:
      text = volts(board_value::kDramVoltage, INT64_MIN, 2000);
      return;
    case 11:
      text = FormatVolts(0, false);
      return;
    case 12:
      text = Sprintf(u"%d MB", GetBoardValue(board_value::kMemoryMb));
      return;
    case 13:
      text = volts(board_value::kRail3v3, 2970, 3630);
      return;
    case 14:
      text = volts(board_value::kRail5v, 4500, 5500);
      return;
    case 15:
      text = volts(board_value::kRail12v, 10800, 13200);
      return;
    case 16:
      text = fan(board_value::kCpuFan, kCpuFanLimitByte);
      return;
    case 17:
      text = fan(board_value::kChassisFan, kChassisFanLimitByte);
      return;
    case 21:
      text = fan(19, kCpuFanLimitByte);
      return;
    default:
      text.reset();
      return;
  }
}

void GetTuningPreset(uint8_t& value, uint8_t& count) {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  if (!setup) return;
  value = ByteAt(*setup, kTuningPresetByte);
  count = kPresetCount;
}

void SetTuningPreset(uint8_t value) {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  if (!setup || ByteAt(*setup, kTuningPresetByte) == value) return;
  SetByte(*setup, kTuningPresetByte, value);
  WriteOcStoreFromSetup();
  if (Seams.request_reset) Seams.request_reset();
}

std::u16string_view GetStorageRecord(uint8_t n) { return StorageEntryText(n); }

bool GetRstSwitch() { return false; }
uint64_t SetRstSwitch(uint8_t) { return 0; }

DramRegisters Registers() {
  // The low nibble of the platform status byte tells the memory generation; 0 without the service.
  uint8_t generation = 0;
  bool top_bit = false;
  (void)post::ReadPlatformStatusByte(generation, top_bit);
  return DramRegisters(generation, Channels);
}

bool GetDramTimingValue(uint16_t key, uint8_t& kind) {
  const auto found = Registers().KindOf(key);
  if (!found) return false;
  kind = static_cast<uint8_t>(*found);
  return true;
}

void GetDramItemText(uint16_t key, uint8_t column, std::u16string& text) {
  if (column != static_cast<uint8_t>(DramItemKind::kVoltage)) {
    text = Registers().ItemText(key, column);
    return;
  }
  for (const board::VoltageReaderRow& row : board::kVoltageReaders) {
    if (row.prompt != key) continue;
    text = FormatDramVoltage(ReadVoltageReader(row.guid));
    return;
  }
  text = FormatDramVoltage(0);
}

constexpr BoardInfoProvider kProvider = {
    .cpu_row_count = 5,
    .memory_row_count = 3,
    .voltage_row_count = 3,
    .get_board_value = GetBoardValue,
    .fan_count = 2,
    .dimm_slot_count = 4,
    .get_dimm_slot_text = GetDimmSlotText,
    .get_board_info_text = GetBoardInfoText,
    .fan_row_count = 2,
    .get_tuning_preset = GetTuningPreset,
    .set_tuning_preset = SetTuningPreset,
    .storage_count = kStorageEntryCount,
    .get_storage_record = GetStorageRecord,
    .rst_switch_present = 0,
    .get_rst_switch = GetRstSwitch,
    .set_rst_switch = SetRstSwitch,
    .get_dram_timing_value = GetDramTimingValue,
    .get_dram_item_text = GetDramItemText,
};

// The capsule headers of the update hand-off.
#pragma pack(push, 1)
struct CapsuleHob {
  efi::HobGenericHeader header;
  uint64_t base;
  uint64_t length;
};
struct CapsuleHeader {
  efi::Guid guid;
  uint32_t header_size;
  uint32_t flags;
  uint32_t image_size;
};
#pragma pack(pop)
constexpr uint16_t kCapsuleHobType = 0x000B;
constexpr efi::Guid kOuterCapsuleGuid = {0xC0924E83, 0x4D8F, 0x50AF, {0xAA, 0xEF, 0xF7, 0x9F, 0xD4, 0xB5, 0x7F, 0x43}};
constexpr efi::Guid kInnerCapsuleGuid = {0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};
constexpr efi::Guid kCapsuleGuidVendor = {0x8E99C26B, 0x2C18, 0x44CE, {0x9F, 0x89, 0x1D, 0x93, 0x48, 0x57, 0xCE, 0xA2}};

std::optional<CapsuleHeader> HeaderAt(uint64_t base, uint64_t length) {
  if (base == 0 || length < sizeof(CapsuleHeader)) return std::nullopt;
  CapsuleHeader header;
  std::memcpy(&header, reinterpret_cast<const void*>(base), sizeof(header));
  return header;
}

}  // namespace

const BoardInfoProvider& GetBoardInfoProvider() { return kProvider; }

const BoardInfoSeams& GetBoardInfoSeams() { return Seams; }
void SetBoardInfoSeams(const BoardInfoSeams& seams) { Seams = seams; }

std::optional<MutableByteView> FindEngineCachedVariable(std::u16string_view name, const efi::Guid& guid) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  engine::VariableCache& cache = engine::GetVariableCache();
  if (tables == nullptr || !cache.entries) return std::nullopt;
  const auto variables = tables->variables();
  for (size_t i = 0; i < variables.size() && i < cache.entries->size(); ++i) {
    if (variables[i].name == name && variables[i].vendor_guid == guid) return MutableByteView((*cache.entries)[i]);
  }
  return std::nullopt;
}

uint8_t BoardItemControlByte(size_t index) {
  const auto items = ReadVariable(u"SIBoardItemControl", post::kBoardItemControlGuid);
  return items && index < items->data.size() ? items->data[index] : 0;
}

bool BoardShowsItsOwnLogo() {
  constexpr size_t kOwnLogoByte = 9;
  return BoardItemControlByte(kOwnLogoByte) != 0;
}

void InitBoardInformation() {
  MemoryProfile = LocateProtocol<board::MemoryProfileProtocol>();
  if (Seams.init_fan_control) Seams.init_fan_control();
  BuildStorageDeviceList();
}

board::MemoryProfileProtocol* MemoryProfileService() { return MemoryProfile; }

void WriteOcStoreFromSetup() {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  const auto store = Cached(kOcStoreName, kOcStoreGuid);
  if (!setup || !store) return;
  uint8_t eco = 0;
  uint8_t boost = 0;
  switch (ByteAt(*setup, kTuningPresetByte)) {
    case kPowerSaving:
      eco = 1;
      break;
    case kNormal:
      break;
    case kOptimal:
      boost = 1;
      break;
    default:
      return;
  }
  SetByte(*store, kEcoModeByte, eco);
  SetByte(*store, kBoostByte, boost);
  EcoSnapshot = eco;
  BoostSnapshot = boost;
}

void SnapshotOcSettings() {
  const auto store = Cached(kOcStoreName, kOcStoreGuid);
  if (!store) return;
  EcoSnapshot = ByteAt(*store, kEcoModeByte);
  BoostSnapshot = ByteAt(*store, kBoostByte);
}

void SyncOcSettingsFromSetup() {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  const auto store = Cached(kOcStoreName, kOcStoreGuid);
  if (!setup || !store) return;
  if (EcoSnapshot == kNoSnapshot || BoostSnapshot == kNoSnapshot) SnapshotOcSettings();
  if (ByteAt(*store, kEcoModeByte) != EcoSnapshot || ByteAt(*store, kBoostByte) != BoostSnapshot)
    SetByte(*setup, kTuningPresetByte, kCustomized);
}

void ResetOcSnapshot() {
  EcoSnapshot = kNoSnapshot;
  BoostSnapshot = kNoSnapshot;
}

bool IsPageAnimationOff() {
  const auto setup = Cached(kSetupName, efi::kSetupVariableGuid);
  return !setup || ByteAt(*setup, kPageAnimationByte) == 0;
}

std::optional<UpdateCapsule> FindUpdateCapsule() {
  efi::Guid outer = kOuterCapsuleGuid;
  if (const auto stored = ReadVariableAs<efi::Guid>(u"FwUpdCapGuid", kCapsuleGuidVendor)) outer = *stored;
  const auto hobs = HobList::FromFirmware();
  if (!hobs) return std::nullopt;
  return FindUpdateCapsule(*hobs, outer);
}

std::optional<UpdateCapsule> FindUpdateCapsule(const HobList& hobs, const efi::Guid& outer) {
  for (const efi::HobGenericHeader* hob = hobs.Next(kCapsuleHobType); hob; hob = hobs.Next(kCapsuleHobType, hob)) {
    if (hob->hob_length < sizeof(CapsuleHob)) continue;
    CapsuleHob record;
    std::memcpy(&record, hob, sizeof(record));
    uint64_t base = record.base;
    uint64_t length = record.length;
    auto header = HeaderAt(base, length);
    if (!header) continue;
    if (header->guid == outer) {
      // A capsule shorter than its own header holds nothing.
      if (header->header_size < sizeof(CapsuleHeader) || header->header_size > length) continue;
      base += header->header_size;
      length -= header->header_size;
      header = HeaderAt(base, length);
      if (!header) continue;
    }
    if (length != 0 && length >= header->image_size && header->guid == kInnerCapsuleGuid)
      return UpdateCapsule{reinterpret_cast<const uint8_t*>(base), length};
  }
  return std::nullopt;
}

std::u16string FormatRatio(uint64_t thousandths) {
  const uint64_t whole = thousandths / 1000;
  const uint64_t rest = thousandths % 1000;
  if (rest == 0) return Sprintf(u"%dx", whole);
  // The fraction keeps its leading zeros: 36050 is 36.05x.
  if (rest % 100 == 0) return Sprintf(u"%d.%dx", whole, rest / 100);
  if (rest % 10 == 0) return Sprintf(u"%d.%02dx", whole, rest / 10);
  return Sprintf(u"%d.%03dx", whole, rest);
}

std::u16string FormatVolts(int64_t millivolts, bool marked) {
  const uint64_t magnitude = millivolts < 0 ? 0 - static_cast<uint64_t>(millivolts) : static_cast<uint64_t>(millivolts);
  return Marked(marked, Sprintf(u"%s%d.%03d V", millivolts < 0 ? u"-" : u"", magnitude / 1000, magnitude % 1000));
}

std::u16string FormatFanText(uint64_t rpm, uint8_t breeze_low_limit) {
  if (rpm == 0) return std::u16string(kLabelColour) + u"N/A";
  const uint64_t limit = (static_cast<uint64_t>(breeze_low_limit) + 1) * 100;
  return Marked(limit != 100 && rpm <= limit, Sprintf(u"%d RPM", rpm));
}

std::string WrapBrandString(std::string_view brand) {
  std::string text(brand);
  if (text.size() < kBrandLineLength) return text;
  const size_t space = text.find_last_of(' ', kBrandLineLength - 1);
  if (space != std::string::npos) text[space] = '\n';
  return text;
}

}  // namespace kova::gui
