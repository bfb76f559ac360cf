#include "update/net/update_index.h"

namespace kova::update {
namespace {

// The value of a tag: the rest of its line, without the line end (LF, and a CR before it).
std::string_view LineAfter(std::string_view text, size_t position) {
  std::string_view line = text.substr(position);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

uint64_t LeadingDecimal(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::u16string Widen(std::string_view text) {
  std::u16string wide;
  for (const char c : text) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return wide;
}

// "day/month/year"
void ReadDate(std::string_view value, BiosIndexEntry& entry) {
  uint64_t numbers[3] = {};
  for (uint64_t& number : numbers) {
    value = SkipBlanks(value);
    number = LeadingDecimal(value);
    const size_t slash = value.find('/');
    value = slash == std::string_view::npos ? std::string_view() : value.substr(slash + 1);
  }
  entry.day = static_cast<uint8_t>(numbers[0]);
  entry.month = static_cast<uint8_t>(numbers[1]);
  entry.year = static_cast<uint8_t>(numbers[2] + 48);
}

// From the first "\" of the line (else the first "/"), split at the last separator of that kind.
bool ReadPath(std::string_view value, BiosIndexEntry& entry) {
  char separator = '\\';
  size_t first = value.find(separator);
  if (first == std::string_view::npos) {
    separator = '/';
    first = value.find(separator);
  }
  if (first == std::string_view::npos) return false;
  value = value.substr(first);
  const size_t last = value.rfind(separator);
  const std::string_view name = value.substr(last + 1);
  if (name.empty()) return false;
  entry.rom_path = Widen(value.substr(0, last));
  entry.name = Widen(name);
  return true;
}

}  // namespace

UpdateIndex AnalyzeIdx(std::string_view text) {
  constexpr std::string_view kVersion = "<version>";
  constexpr std::string_view kDate = "<release-date>";
  constexpr std::string_view kPath = "<path>";

  UpdateIndex index;
  index.entries[0].version = kIndexStartVersion;
  size_t position = 0;
  while (index.count < kIndexEntries) {
    BiosIndexEntry entry;
    const size_t version = text.find(kVersion, position);
    if (version == std::string_view::npos) break;
    entry.version = LeadingDecimal(SkipBlanks(LineAfter(text, version + kVersion.size())));
    const size_t date = text.find(kDate, version);
    if (date == std::string_view::npos) break;
    ReadDate(LineAfter(text, date + kDate.size()), entry);
    const size_t path = text.find(kPath, date);
    if (path == std::string_view::npos || !ReadPath(LineAfter(text, path + kPath.size()), entry)) break;
    position = path;

    const size_t i = index.count++;
    if (i == 0) {
      index.entries[0] = std::move(entry);
      continue;
    }
    BiosIndexEntry& summary = index.entries[0];
    if (entry.version > summary.version) {
      summary.version = entry.version;
      summary.rom_path = entry.rom_path;
      summary.name = entry.name;
    }
    index.entries[i] = std::move(entry);
  }
  return index;
}

}  // namespace kova::update
