/*
 * Turns the board's settings into the bytes of a text listing, all in memory. ExportSettingsText
 * walks the engine's pages, keeps those that IsListedPage accepts, makes a line of each setting it
 * can read and hands the lines to ListingFile, which stamps and encodes them. Without engine
 * tables or without lines the file stays empty, and the caller must test for that before writing.
 */
#include "update/pages/profile_listing.h"

#include <algorithm>
#include <iterator>

#include "common/wide_format.h"
#include "gui/forms/form_pages.h"
#include "gui/forms/setting_text.h"

namespace kova::update {
namespace {

constexpr uint16_t kUnlistedForms[] = {10083, 10005, 10082, 10039, 10025, 10022, 10023,
                                       10024, 10260, 10276, 10027, 10028, 10502};
constexpr char16_t kByteOrderMark = 0xFEFF;

// The low byte goes first whatever the processor's own order: the mark 0xFEFF becomes FF FE.
void Append(Bytes& file, std::u16string_view text) {
  for (const char16_t c : text) {
    file.push_back(static_cast<uint8_t>(c));
    file.push_back(static_cast<uint8_t>(c >> 8));
  }
}

}  // namespace

bool IsListedPage(const engine::PageRecord& page, const engine::EngineTables& tables) {
  if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle) return false;
  if ((page.flags & engine::PageRecord::kDriverPage) != 0) return false;
  const auto sets = tables.form_sets();
  // The index is checked before it is used, so a page with an index past the table is left out.
  if (page.form_set_index >= sets.size() || sets[page.form_set_index].guid != gui::kBoardFormSet) return false;
  return std::find(std::begin(kUnlistedForms), std::end(kUnlistedForms), page.form_id) == std::end(kUnlistedForms);
}

Bytes ListingFile(const efi::Time& now, std::span<const std::u16string> lines) {
  Bytes file;
  Append(file, std::u16string(1, kByteOrderMark));
  Append(file, Sprintf(u"[%02d/%02d/%02d %02d:%02d:%02d]\r\n", now.year, now.month, now.day, now.hour, now.minute,
                       now.second));
  for (const std::u16string& line : lines) {
    // The cut leaves CR LF uncounted: a full line takes 99 + 2 characters, 202 bytes.
    Append(file, line.substr(0, kMostListingLineCharacters));
    Append(file, u"\r\n");
  }
  return file;
}

SettingsListing ExportSettingsText(const efi::Time& now) {
  SettingsListing listing;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return listing;
  for (const engine::PageRecord& page : tables->pages()) {
    if (!IsListedPage(page, *tables)) continue;
    for (const uint32_t position : page.controls) {
      const engine::ControlRecord* control = gui::ControlAt(position);
      if (control == nullptr || !gui::IsSettingQuestion(*control)) continue;
      const auto bytes = gui::CachedSettingBytes(*control);
      const auto value = bytes ? gui::SettingValueText(*control, *bytes) : std::nullopt;
      // A setting without cached bytes or without a text for them gets no line at all, not an
      // empty value.
      if (!value) continue;
      std::u16string line = Sprintf(u"%s [%s]", gui::SettingPrompt(*control), *value);
      // The cut counts the brackets too, so a line of 120 characters loses its closing "]".
      if (line.size() > kMostListingLineCharacters) line.resize(kMostListingLineCharacters);
      listing.lines.push_back(std::move(line));
    }
  }
  if (!listing.lines.empty()) listing.file = ListingFile(now, listing.lines);
  return listing;
}

}  // namespace kova::update
