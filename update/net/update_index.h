#pragma once
// The update server's index: a text of entries, each a "<version>", a "<release-date>" and a "<path>" line. Entry 0
// ends up as the summary that the updater reads: the highest version with its path and name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kova::update {

inline constexpr size_t kIndexEntries = 20;
inline constexpr uint64_t kIndexStartVersion = 315;  // "03" "15": below every real release

struct BiosIndexEntry {
  std::u16string name;  // the ROM file name
  uint64_t version = 0;
  uint8_t year = 0;  // the year less 2000, kept in 8 bits as the index's readers expect
  uint8_t month = 0;
  uint8_t day = 0;
  std::u16string rom_path;  // the folder of the file on the server, without its last separator
};

struct UpdateIndex {
  std::array<BiosIndexEntry, kIndexEntries> entries;
  size_t count = 0;  // complete entries
};

// Reads at most 20 entries; the parse ends quietly at the first incomplete one.
UpdateIndex AnalyzeIdx(std::string_view text);

}  // namespace kova::update
