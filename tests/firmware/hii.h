#pragma once
// The HII services: the database of package lists with its notifications, the strings of their string packages
// (read from real UCS-2, SCSU, duplicate, skip and extended blocks), configuration routing to each driver's Config
// Access, and a fixed 8 x 19 font (narrow glyphs 8 pixels wide, CJK 16) that renders into 32-bit images.

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_font.h"
#include "platform/efi/hii_image.h"
#include "platform/efi/hii_string.h"

namespace kova::test {

class Pool;
class ProtocolDatabase;

// The strings of one string package, as parsed.
struct StringTable {
  std::string language;  // the package's language field; secondary languages follow a ';'
  efi::StringId language_name = 0;
  std::map<efi::StringId, std::u16string> strings;
};

// Parses the blocks of a string package (header included); empty when it is malformed.
std::optional<StringTable> ParseStringPackage(ByteView package);
// A string package with UCS-2 blocks for ids 1..n (empty entries become skips).
Bytes MakeStringPackage(std::string_view language, const std::vector<std::u16string>& strings,
                        efi::StringId language_name = 0);
Bytes MakeStringPackage(const StringTable& table);
// A package list of the given packages, with its end package.
Bytes MakePackageList(const efi::Guid& guid, const std::vector<Bytes>& packages);

class Hii {
 public:
  static constexpr int kCellHeight = efi::kGlyphHeight;
  static constexpr int kNarrowWidth = 8;
  static constexpr int kWideWidth = 16;
  static constexpr int kBaseline = 15;

  Hii(Pool& pool, ProtocolDatabase& protocols);
  Hii(const Hii&) = delete;
  Hii& operator=(const Hii&) = delete;

  // Installs the five protocols on a handle of their own.
  void Install();

  efi::HiiDatabaseProtocol* database() { return &database_; }
  efi::HiiStringProtocol* strings() { return &strings_; }
  efi::HiiConfigRoutingProtocol* routing() { return &routing_; }
  efi::HiiFontProtocol* font() { return &font_; }

  // The database.
  Status NewPackageList(const efi::HiiPackageListHeader* list, efi::Handle driver, efi::HiiHandle* handle);
  Status RemovePackageList(efi::HiiHandle handle);
  Status UpdatePackageList(efi::HiiHandle handle, const efi::HiiPackageListHeader* list);
  Status ListPackageLists(uint8_t type, const efi::Guid* guid, uint64_t* length, efi::HiiHandle* handles);
  Status ExportPackageLists(efi::HiiHandle handle, uint64_t* size, efi::HiiPackageListHeader* buffer);
  Status RegisterPackageNotify(uint8_t type, const efi::Guid* guid, efi::HiiPackageNotify function,
                               uint64_t notify_type, efi::Handle* notify_handle);
  Status UnregisterPackageNotify(efi::Handle notify_handle);
  Status GetPackageListHandle(efi::HiiHandle handle, efi::Handle* driver);

  // Strings.
  Status NewString(efi::HiiHandle handle, efi::StringId* id, const char* language, const efi::Char16* language_name,
                   const efi::Char16* string);
  Status GetString(const char* language, efi::HiiHandle handle, efi::StringId id, efi::Char16* string, uint64_t* size);
  Status SetString(efi::HiiHandle handle, efi::StringId id, const char* language, const efi::Char16* string);
  Status GetLanguages(efi::HiiHandle handle, char* languages, uint64_t* size);
  Status GetSecondaryLanguages(efi::HiiHandle handle, const char* primary, char* languages, uint64_t* size);

  // Configuration routing.
  Status ExtractConfig(const efi::Char16* request, efi::Char16** progress, efi::Char16** results);
  Status ExportConfig(efi::Char16** results);
  Status RouteConfig(const efi::Char16* configuration, efi::Char16** progress);
  Status BlockToConfig(const efi::Char16* request, const uint8_t* block, uint64_t block_size, efi::Char16** config,
                       efi::Char16** progress);
  Status ConfigToBlock(const efi::Char16* response, uint8_t* block, uint64_t* block_size, efi::Char16** progress);

  // The font.
  Status GetGlyph(efi::Char16 character, const efi::FontDisplayInfo* info, efi::ImageOutput** blt, uint64_t* baseline);
  Status StringToImage(efi::HiiOutFlags flags, const efi::Char16* string, const efi::FontDisplayInfo* info,
                       efi::ImageOutput** blt, uint64_t x, uint64_t y, efi::RowInfo** rows, uint64_t* row_count,
                       uint64_t* columns);
  Status StringIdToImage(efi::HiiOutFlags flags, efi::HiiHandle handle, efi::StringId id, const char* language,
                         const efi::FontDisplayInfo* info, efi::ImageOutput** blt, uint64_t x, uint64_t y,
                         efi::RowInfo** rows, uint64_t* row_count, uint64_t* columns);
  Status GetFontInfo(efi::FontHandle* font, const efi::FontDisplayInfo* in, efi::FontDisplayInfo** out,
                     const efi::Char16* string);
  // The font's cell of a character: 0 when it has no glyph, else 8 or 16 pixels wide.
  static int GlyphWidth(char16_t c);
  // One row of a glyph, leftmost pixel in the top bit (16 bits for a wide glyph, 8 in the top byte otherwise).
  static uint16_t GlyphRow(char16_t c, int row);

  // For tests.
  std::vector<efi::HiiHandle> handles() const;
  std::optional<std::u16string> String(efi::HiiHandle handle, efi::StringId id, std::string_view language) const;
  efi::Handle DriverOf(efi::HiiHandle handle) const;
  // Calls of the routing protocol, for tests of the code that saves through it.
  const std::vector<std::u16string>& routed() const { return routed_; }

 private:
  struct Package {
    uint8_t type;
    Bytes bytes;  // header included
    std::optional<StringTable> strings;
  };
  struct PackageList {
    efi::Guid guid;
    efi::Handle driver;
    std::vector<Package> packages;
  };
  struct Notification {
    uint8_t type;
    std::optional<efi::Guid> guid;
    efi::HiiPackageNotify function;
    uint64_t notify_type;
  };

  PackageList* Find(efi::HiiHandle handle);
  const PackageList* Find(efi::HiiHandle handle) const;
  static std::optional<std::vector<Package>> ParseList(const efi::HiiPackageListHeader* list);
  void NotifyPackage(const Package& package, efi::HiiHandle handle, uint64_t notify_type);
  void AddPackage(PackageList& list, Package package, efi::HiiHandle handle, uint64_t notify_type);
  Bytes Export(const PackageList& list) const;
  StringTable* FindStrings(PackageList& list, std::string_view language);
  efi::HiiConfigAccessProtocol* AccessFor(const std::u16string& header) const;
  Status AllocateString(const std::u16string& text, efi::Char16** out);
  void DrawGlyph(char16_t c, efi::BltPixel* pixels, uint64_t stride, uint64_t width, uint64_t height, int64_t x,
                 int64_t y, efi::BltPixel foreground, efi::BltPixel background, bool transparent) const;

  Pool& pool_;
  ProtocolDatabase& protocols_;
  efi::HiiDatabaseProtocol database_{};
  efi::HiiStringProtocol strings_{};
  efi::HiiConfigRoutingProtocol routing_{};
  efi::HiiFontProtocol font_{};
  efi::HiiImageProtocol image_{};
  // Handles are the addresses of the lists, which std::list keeps stable.
  std::list<PackageList> lists_;
  std::list<Notification> notifications_;
  std::vector<std::u16string> routed_;
};

}  // namespace kova::test
