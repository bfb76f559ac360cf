#pragma once
// The settings listing that the profile page writes with Ctrl+F2: a readable text of every setting of the board's
// own forms and its current value, for a person to keep or compare. UTF-16 little endian: the byte-order mark, the
// time "[yyyy/mm/dd hh:mm:ss]", then one "prompt [value]" line for each setting, each line ended by CR LF and cut
// to 99 characters, and no terminating 0.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/base.h"

namespace kova::update {

inline constexpr size_t kMostListingLineCharacters = 99;

struct SettingsListing {
  std::vector<std::u16string> lines;  // without the time stamp
  Bytes file;                         // empty without lines: nothing is then written
};

// The pages that the listing covers: the board's form set, no driver's page, and none of the forms that hold the
// hidden controls, the information pages and the lists of drives, boot and driver options.
bool IsListedPage(const engine::PageRecord& page, const engine::EngineTables& tables);

// The file's bytes for the lines, stamped with `now`.
Bytes ListingFile(const efi::Time& now, std::span<const std::u16string> lines);

// The listing of the settings as they are being edited.
SettingsListing ExportSettingsText(const efi::Time& now);

}  // namespace kova::update
