#include "board/console_glyphs.h"

#include "board/volume_files.h"
#include "common/byte_reader.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_package.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

bool IsWholeSimpleFontPackage(ByteView package) {
  ByteReader reader(package);
  const auto header = reader.Read<efi::HiiSimpleFontPackageHeader>();
  if (!header) return false;
  const size_t glyphs = header->number_of_narrow_glyphs * sizeof(efi::NarrowGlyph) +
                        header->number_of_wide_glyphs * sizeof(efi::WideGlyph);
  return reader.remaining() == glyphs;
}

}  // namespace

bool IsConsoleGlyphList(ByteView package_list) {
  ByteReader reader(package_list);
  const auto header = reader.Read<efi::HiiPackageListHeader>();
  if (!header || header->package_length < sizeof(efi::HiiPackageListHeader) ||
      header->package_length > package_list.size()) {
    return false;
  }
  reader = ByteReader(package_list.first(header->package_length));
  (void)reader.Skip(sizeof(efi::HiiPackageListHeader));
  bool has_glyphs = false;
  while (!reader.empty()) {
    const auto package = reader.Peek<efi::HiiPackageHeader>();
    if (!package || package->Length() < sizeof(efi::HiiPackageHeader)) return false;
    const auto bytes = reader.ReadBytes(package->Length());
    if (!bytes) return false;
    if (package->type == efi::hii_package::kEnd) return has_glyphs && reader.empty();
    if (package->type != efi::hii_package::kSimpleFonts || !IsWholeSimpleFontPackage(*bytes)) return false;
    has_glyphs = true;
  }
  return false;
}

Status InstallConsoleGlyphs(ByteView package_list) {
  if (!IsConsoleGlyphList(package_list)) return Status::kVolumeCorrupted;
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr) return Status::kNotReady;
  // The database keeps its own copy; the glyphs stay registered for the life of the firmware.
  efi::HiiHandle handle = nullptr;
  return database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(package_list.data()),
                                    nullptr, &handle);
}

Status InstallConsoleGlyphs() {
  const auto section = ReadRawSection(kConsoleGlyphsFileGuid);
  return section ? InstallConsoleGlyphs(section->bytes()) : Status::kNotFound;
}

}  // namespace kova::board
