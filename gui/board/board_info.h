#pragma once
// The board data that the graphical pages show, through one record of counts and operations: the processor and its
// clocks, memory, the memory slots and storage ports, temperatures, voltages and fans, the system-tuning preset and
// the DRAM values beside the memory forms' questions. No page talks to the board's services directly. Every read
// goes to the board at the moment of the call, so a page that asks again shows current values.
//
// Texts carry the toolkit's colour escapes: kLabelColour, kValueColour and kWarningColour (a value outside its
// normal range). No text is longer than kMaxTextCharacters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/board/board_information.h"
#include "platform/efi/base.h"
#include "platform/hob_list.h"

namespace kova::gui {

inline constexpr std::u16string_view kLabelColour = u"\x1b[;37;m";
inline constexpr std::u16string_view kValueColour = u"\x1b[;45;m";
inline constexpr std::u16string_view kWarningColour = u"\x1b[;42;m";
inline constexpr size_t kMaxTextCharacters = 80;

// What GetBoardValue answers for.
namespace board_value {
inline constexpr int32_t kProcessorMhz = 0;
inline constexpr int32_t kBaseClock = 1;  // tenths of MHz
inline constexpr int32_t kRatio = 2;      // thousandths
inline constexpr int32_t kCoreVoltage = 3;
inline constexpr int32_t kProcessorTemperature = 4;
inline constexpr int32_t kBoardTemperature = 5;
inline constexpr int32_t kMemoryMhz = 7;
inline constexpr int32_t kDramVoltage = 8;
inline constexpr int32_t kMemoryMb = 10;
inline constexpr int32_t kRail12v = 11;
inline constexpr int32_t kRail5v = 12;
inline constexpr int32_t kRail3v3 = 13;
inline constexpr int32_t kCpuFan = 14;
inline constexpr int32_t kChassisFan = 15;
}  // namespace board_value

struct BoardInfoProvider {
  uint64_t cpu_row_count;
  uint64_t memory_row_count;
  uint64_t voltage_row_count;
  // A number by id (board_value); 0 when its source is missing.
  uint64_t (*get_board_value)(int32_t id);
  uint64_t fan_count;
  uint64_t dimm_slot_count;
  // The text of a memory slot, built once: a text that is already there is kept.
  void (*get_dimm_slot_text)(uint8_t slot, std::optional<std::u16string>& text);
  // An information text by index, with the reading behind a fan text in `raw`. Without the cached "Setup" and
  // "Breeze" the text is left as it is; indices without a text clear it.
  void (*get_board_info_text)(int32_t index, std::optional<std::u16string>& text, uint64_t& raw);
  uint64_t fan_row_count;
  // The current system-tuning preset and the number of presets; nothing is written without the cached "Setup".
  void (*get_tuning_preset)(uint8_t& value, uint8_t& count);
  void (*set_tuning_preset)(uint8_t value);
  uint64_t storage_count;
  // The text of storage entry n (n below storage_count).
  std::u16string_view (*get_storage_record)(uint8_t n);
  uint64_t rst_switch_present;
  bool (*get_rst_switch)();
  uint64_t (*set_rst_switch)(uint8_t state);
  // Whether a prompt id is a DRAM item, and of which kind (1 a timing, 0xFF a voltage).
  bool (*get_dram_timing_value)(uint16_t key, uint8_t& kind);
  // The text of a DRAM item for one column: 0 channel A, 1 channel B, 0xFF the voltage.
  void (*get_dram_item_text)(uint16_t key, uint8_t column, std::u16string& text);
};

const BoardInfoProvider& GetBoardInfoProvider();

// What the provider needs of the rest of the front end; each may be absent.
struct BoardInfoSeams {
  // The variable cache's own bytes of a listed variable (the settings as edited), or nothing when it is not
  // listed or the cache is not built. Writes into it change the cached setting.
  std::optional<MutableByteView> (*find_cached_variable)(std::u16string_view name, const efi::Guid& guid) = nullptr;
  // Graphical setup resets the machine when it ends.
  void (*request_reset)() = nullptr;
  // Programs the fan controller from the fan settings.
  void (*init_fan_control)() = nullptr;
};
const BoardInfoSeams& GetBoardInfoSeams();
void SetBoardInfoSeams(const BoardInfoSeams& seams);

// The engine's variable cache, as the default of find_cached_variable.
std::optional<MutableByteView> FindEngineCachedVariable(std::u16string_view name, const efi::Guid& guid);

// Once when graphical setup starts: the memory-profile service, the fans and the storage list.
void InitBoardInformation();
// The memory-profile service found at start, or null.
board::MemoryProfileProtocol* MemoryProfileService();

// The storage entries: six SATA ports and the M.2 slot, named and with the device found on each.
inline constexpr size_t kStorageEntryCount = 7;
void BuildStorageDeviceList();

// The system-tuning bookkeeping over "Setup" byte 456 and the O.C. settings store's bytes 20 and 15.
void WriteOcStoreFromSetup();
void SnapshotOcSettings();
void SyncOcSettingsFromSetup();
// Forgets the snapshot, as at driver start.
void ResetOcSnapshot();

// True when "Setup" byte 457 is 0 (a missing byte reads 0): page changes then finish their animations at once.
bool IsPageAnimationOff();

// A byte of "SIBoardItemControl", what the board offers of its setup items; 0 for a byte the variable lacks.
uint8_t BoardItemControlByte(size_t index);
// Byte 9: the board puts its own logo where the pages show the word mark.
bool BoardShowsItsOwnLogo();

// The firmware-update capsule handed over by the earlier boot phase, inner header included.
struct UpdateCapsule {
  const uint8_t* base = nullptr;
  uint64_t length = 0;
};
std::optional<UpdateCapsule> FindUpdateCapsule();
// The same over a given hand-off list, with the outer capsule GUID as "FwUpdCapGuid" gives it.
std::optional<UpdateCapsule> FindUpdateCapsule(const HobList& hobs, const efi::Guid& outer_guid);

// The texts, apart from where their numbers come from.
std::u16string FormatRatio(uint64_t thousandths);
std::u16string FormatVolts(int64_t millivolts, bool marked);
std::u16string FormatFanText(uint64_t rpm, uint8_t breeze_low_limit);
// Wraps a brand string of 38 or more characters at the last space among its first 38.
std::string WrapBrandString(std::string_view brand);

}  // namespace kova::gui
