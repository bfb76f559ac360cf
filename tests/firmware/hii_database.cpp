// The HII database, and the entry points of the HII protocols.

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

// Keeps HII package lists in memory and answers the HII protocol calls on them. Each protocol
// table holds thunks that drop the protocol pointer and reach, through this accessor, the Hii
// object of the current test firmware; a few answer at once with a fixed status. Incoming lists
// are parsed into owned packages before anything is stored, and packages then join or leave a list
// with a notification sent to matching callbacks. Handles given to callers are the addresses of
// stored entries, so those entries must stay put in memory until they are removed. Export runs the
// other way and rebuilds the byte form from the stored packages.
Hii& H() { return TestFirmware::Current().hii(); }

namespace thunks {

Status EFIAPI NewPackageList(const efi::HiiDatabaseProtocol*, const efi::HiiPackageListHeader* list, efi::Handle driver,
                             efi::HiiHandle* handle) {
  // The protocol passes the driver before the output handle and so does the method, but the
  // leading protocol pointer is dropped, which moves each argument one place forward.
  return H().NewPackageList(list, driver, handle);
}
Status EFIAPI RemovePackageList(const efi::HiiDatabaseProtocol*, efi::HiiHandle handle) {
  return H().RemovePackageList(handle);
}
Status EFIAPI UpdatePackageList(const efi::HiiDatabaseProtocol*, efi::HiiHandle handle,
                                const efi::HiiPackageListHeader* list) {
  return H().UpdatePackageList(handle, list);
}
Status EFIAPI ListPackageLists(const efi::HiiDatabaseProtocol*, uint8_t type, const efi::Guid* guid, uint64_t* length,
                               efi::HiiHandle* handles) {
  return H().ListPackageLists(type, guid, length, handles);
}
Status EFIAPI ExportPackageLists(const efi::HiiDatabaseProtocol*, efi::HiiHandle handle, uint64_t* size,
                                 efi::HiiPackageListHeader* buffer) {
  return H().ExportPackageLists(handle, size, buffer);
}
Status EFIAPI RegisterPackageNotify(const efi::HiiDatabaseProtocol*, uint8_t type, const efi::Guid* guid,
                                    efi::HiiPackageNotify function, uint64_t notify_type, efi::Handle* handle) {
  return H().RegisterPackageNotify(type, guid, function, notify_type, handle);
}
Status EFIAPI UnregisterPackageNotify(const efi::HiiDatabaseProtocol*, efi::Handle handle) {
  return H().UnregisterPackageNotify(handle);
}
Status EFIAPI FindKeyboardLayouts(const efi::HiiDatabaseProtocol*, uint16_t* length, efi::Guid*) {
  // A missing length pointer is the caller's error and is told apart from the normal answer: no
  // layouts, reported as a zero length together with kNotFound.
  if (length == nullptr) return Status::kInvalidParameter;
  *length = 0;
  return Status::kNotFound;
}
Status EFIAPI GetKeyboardLayout(const efi::HiiDatabaseProtocol*, const efi::Guid*, uint16_t* length,
                                efi::HiiKeyboardLayout*) {
  // The length is only checked for null and is left unchanged, since there is no layout whose size
  // could be reported.
  return length == nullptr ? Status::kInvalidParameter : Status::kNotFound;
}
Status EFIAPI SetKeyboardLayout(const efi::HiiDatabaseProtocol*, const efi::Guid* guid) {
  return guid == nullptr ? Status::kInvalidParameter : Status::kNotFound;
}
Status EFIAPI GetPackageListHandle(const efi::HiiDatabaseProtocol*, efi::HiiHandle handle, efi::Handle* driver) {
  return H().GetPackageListHandle(handle, driver);
}

Status EFIAPI NewString(const efi::HiiStringProtocol*, efi::HiiHandle handle, efi::StringId* id, const char* language,
                        const efi::Char16* language_name, const efi::Char16* string, const efi::FontInfo*) {
  return H().NewString(handle, id, language, language_name, string);
}
Status EFIAPI GetString(const efi::HiiStringProtocol*, const char* language, efi::HiiHandle handle, efi::StringId id,
                        efi::Char16* string, uint64_t* size, efi::FontInfo** font) {
  // Cleared before the lookup, so the caller gets a null font pointer on failure as well as on
  // success. Strings are kept without font data: NewString and SetString drop the font argument
  // they are given.
  if (font != nullptr) *font = nullptr;
  return H().GetString(language, handle, id, string, size);
}
Status EFIAPI SetString(const efi::HiiStringProtocol*, efi::HiiHandle handle, efi::StringId id, const char* language,
                        const efi::Char16* string, const efi::FontInfo*) {
  return H().SetString(handle, id, language, string);
}
Status EFIAPI GetLanguages(const efi::HiiStringProtocol*, efi::HiiHandle handle, char* languages, uint64_t* size) {
  return H().GetLanguages(handle, languages, size);
}
Status EFIAPI GetSecondaryLanguages(const efi::HiiStringProtocol*, efi::HiiHandle handle, const char* primary,
                                    char* languages, uint64_t* size) {
  return H().GetSecondaryLanguages(handle, primary, languages, size);
}

Status EFIAPI ExtractConfig(const efi::HiiConfigRoutingProtocol*, const efi::Char16* request, efi::Char16** progress,
                            efi::Char16** results) {
  return H().ExtractConfig(request, progress, results);
}
Status EFIAPI ExportConfig(const efi::HiiConfigRoutingProtocol*, efi::Char16** results) {
  return H().ExportConfig(results);
}
Status EFIAPI RouteConfig(const efi::HiiConfigRoutingProtocol*, const efi::Char16* configuration,
                          efi::Char16** progress) {
  return H().RouteConfig(configuration, progress);
}
Status EFIAPI BlockToConfig(const efi::HiiConfigRoutingProtocol*, const efi::Char16* request, const uint8_t* block,
                            uint64_t size, efi::Char16** config, efi::Char16** progress) {
  return H().BlockToConfig(request, block, size, config, progress);
}
Status EFIAPI ConfigToBlock(const efi::HiiConfigRoutingProtocol*, const efi::Char16* response, uint8_t* block,
                            uint64_t* size, efi::Char16** progress) {
  return H().ConfigToBlock(response, block, size, progress);
}
Status EFIAPI GetAltConfig(const efi::HiiConfigRoutingProtocol*, const efi::Char16* response, const efi::Guid*,
                           const efi::Char16*, const efi::DevicePathProtocol*, const uint16_t*, efi::Char16** alt) {
  // Only the two pointers this answer depends on are checked. The result is then nulled, so a
  // caller that frees it whatever the status does not act on a stale pointer.
  if (response == nullptr || alt == nullptr) return Status::kInvalidParameter;
  *alt = nullptr;
  return Status::kNotFound;
}

Status EFIAPI StringToImage(const efi::HiiFontProtocol*, efi::HiiOutFlags flags, const efi::Char16* string,
                            const efi::FontDisplayInfo* info, efi::ImageOutput** blt, uint64_t x, uint64_t y,
                            efi::RowInfo** rows, uint64_t* row_count, uint64_t* columns) {
  return H().StringToImage(flags, string, info, blt, x, y, rows, row_count, columns);
}
Status EFIAPI StringIdToImage(const efi::HiiFontProtocol*, efi::HiiOutFlags flags, efi::HiiHandle handle,
                              efi::StringId id, const char* language, const efi::FontDisplayInfo* info,
                              efi::ImageOutput** blt, uint64_t x, uint64_t y, efi::RowInfo** rows, uint64_t* row_count,
                              uint64_t* columns) {
  return H().StringIdToImage(flags, handle, id, language, info, blt, x, y, rows, row_count, columns);
}
Status EFIAPI GetGlyph(const efi::HiiFontProtocol*, efi::Char16 character, const efi::FontDisplayInfo* info,
                       efi::ImageOutput** blt, uint64_t* baseline) {
  return H().GetGlyph(character, info, blt, baseline);
}
Status EFIAPI GetFontInfo(const efi::HiiFontProtocol*, efi::FontHandle* font, const efi::FontDisplayInfo* in,
                          efi::FontDisplayInfo** out, const efi::Char16* string) {
  return H().GetFontInfo(font, in, out, string);
}

// The image protocol is located by the driver but holds no images here.
Status EFIAPI NewImage(const efi::HiiImageProtocol*, efi::HiiHandle, efi::ImageId*, const efi::ImageInput*) {
  return Status::kUnsupported;
}
Status EFIAPI GetImage(const efi::HiiImageProtocol*, efi::HiiHandle, efi::ImageId, efi::ImageInput*) {
  return Status::kNotFound;
}
Status EFIAPI SetImage(const efi::HiiImageProtocol*, efi::HiiHandle, efi::ImageId, const efi::ImageInput*) {
  return Status::kNotFound;
}
Status EFIAPI DrawImage(const efi::HiiImageProtocol*, efi::HiiDrawFlags, const efi::ImageInput*, efi::ImageOutput**,
                        uint64_t, uint64_t) {
  return Status::kUnsupported;
}
Status EFIAPI DrawImageId(const efi::HiiImageProtocol*, efi::HiiDrawFlags, efi::HiiHandle, efi::ImageId,
                          efi::ImageOutput**, uint64_t, uint64_t) {
  return Status::kNotFound;
}

}  // namespace thunks

// Accepts the wildcard, the standard types from kGuid to kAnimations except 0x03, and the system
// range, which needs no upper bound because a uint8_t ends at 0xFF. Values between kAnimations and
// kTypeSystemBegin are refused. RegisterPackageNotify relies on this to keep filters that could
// not match a real type out of the list.
bool ValidPackageType(uint8_t type) {
  return type == efi::hii_package::kTypeAll ||
         (type >= efi::hii_package::kGuid && type <= efi::hii_package::kAnimations && type != 0x03) ||
         type >= efi::hii_package::kTypeSystemBegin;
}

}  // namespace

// Fills the protocol tables by position, so the order of the thunks must follow the order of the
// function pointers in each protocol struct. The thunks do not use this object directly: a call
// through any of these tables lands on the Hii of whichever firmware is current at that moment.
Hii::Hii(Pool& pool, ProtocolDatabase& protocols) : pool_(pool), protocols_(protocols) {
  database_ = {thunks::NewPackageList,          thunks::RemovePackageList,   thunks::UpdatePackageList,
               thunks::ListPackageLists,        thunks::ExportPackageLists,  thunks::RegisterPackageNotify,
               thunks::UnregisterPackageNotify, thunks::FindKeyboardLayouts, thunks::GetKeyboardLayout,
               thunks::SetKeyboardLayout,       thunks::GetPackageListHandle};
  strings_ = {thunks::NewString, thunks::GetString, thunks::SetString, thunks::GetLanguages,
              thunks::GetSecondaryLanguages};
  routing_ = {thunks::ExtractConfig, thunks::ExportConfig,  thunks::RouteConfig,
              thunks::BlockToConfig, thunks::ConfigToBlock, thunks::GetAltConfig};
  font_ = {thunks::StringToImage, thunks::StringIdToImage, thunks::GetGlyph, thunks::GetFontInfo};
  image_ = {thunks::NewImage, thunks::GetImage, thunks::SetImage, thunks::DrawImage, thunks::DrawImageId};
}

// Publishes pointers to the member tables, not to copies made here, so this object has to stay at
// the same address for as long as the protocols can be called.
void Hii::Install() {
  efi::Handle handle = nullptr;
  protocols_.InstallAll(&handle, {{efi::HiiDatabaseProtocol::kGuid, &database_},
                                  {efi::HiiStringProtocol::kGuid, &strings_},
                                  {efi::HiiConfigRoutingProtocol::kGuid, &routing_},
                                  {efi::HiiFontProtocol::kGuid, &font_},
                                  {efi::HiiImageProtocol::kGuid, &image_}});
}

// Compares addresses and never dereferences the handle, so a null, stale or made-up value gives
// null instead of a bad read. The other methods depend on this to turn unknown handles into a
// status.
Hii::PackageList* Hii::Find(efi::HiiHandle handle) {
  for (auto& list : lists_) {
    if (&list == handle) return &list;
  }
  return nullptr;
}

// The cast only lets the const form share the search above, which changes nothing; the result
// becomes const again on return.
const Hii::PackageList* Hii::Find(efi::HiiHandle handle) const { return const_cast<Hii*>(this)->Find(handle); }

// Handles come out in the order the lists were added. The const is cast away because a handle is a
// mutable pointer, and Find must see the same address later.
std::vector<efi::HiiHandle> Hii::handles() const {
  std::vector<efi::HiiHandle> handles;
  for (const auto& list : lists_) handles.push_back(const_cast<PackageList*>(&list));
  return handles;
}

// Null has two meanings here: the handle is unknown, or the list was registered without a driver.
efi::Handle Hii::DriverOf(efi::HiiHandle handle) const {
  const PackageList* list = Find(handle);
  return list == nullptr ? nullptr : list->driver;
}

// Walks the packages one after another and returns copies of their bytes, so the caller's buffer
// may go away afterwards. The walk succeeds only by reaching an end package. Running out of bytes,
// a package that overruns the list or a string package that does not parse gives nullopt, and no
// partial result leaks out.
std::optional<std::vector<Hii::Package>> Hii::ParseList(const efi::HiiPackageListHeader* list) {
  // The smallest acceptable list is the header followed by a bare 4-byte end package. With a
  // 20-byte list header that makes 24 bytes; 23 is refused.
  if (list == nullptr || list->package_length < sizeof(efi::HiiPackageListHeader) + 4) return std::nullopt;
  ByteReader reader(list, list->package_length);
  reader.Skip(sizeof(efi::HiiPackageListHeader));
  std::vector<Package> packages;
  for (;;) {
    const auto header = reader.Peek<efi::HiiPackageHeader>();
    // A package's length counts its own header. A smaller value, zero above all, would not move
    // the reader past the header, and the loop could see the same package again and again.
    if (!header || header->Length() < sizeof(efi::HiiPackageHeader)) return std::nullopt;
    const auto bytes = reader.ReadBytes(header->Length());
    if (!bytes) return std::nullopt;
    // The end package is consumed but not stored, because Export writes a new one. Bytes that
    // follow it inside the declared length are ignored.
    if (header->type == efi::hii_package::kEnd) break;
    Package package{header->type, Bytes(bytes->begin(), bytes->end()), std::nullopt};
    if (header->type == efi::hii_package::kStrings) {
      package.strings = ParseStringPackage(*bytes);
      // One bad string package rejects the whole list. A stored package of this type can therefore
      // be relied on to have its parsed strings next to its raw bytes.
      if (!package.strings) return std::nullopt;
    }
    packages.push_back(std::move(package));
  }
  return packages;
}

// Calls each registered function whose event, type and GUID filters accept the package. The header
// pointer refers to the package's own bytes, so it holds only while that package stays in its
// list.
void Hii::NotifyPackage(const Package& package, efi::HiiHandle handle, uint64_t notify_type) {
  const auto* header = reinterpret_cast<const efi::HiiPackageHeader*>(package.bytes.data());
  std::optional<efi::Guid> guid;
  if (package.type == efi::hii_package::kGuid && package.bytes.size() >= sizeof(efi::HiiGuidPackageHeader)) {
    // The GUID follows the package header and need not be aligned within the byte buffer, hence
    // the unaligned load. For other package types guid stays empty and callbacks receive a null
    // pointer.
    guid = LoadUnaligned<efi::Guid>(package.bytes.data() + sizeof(efi::HiiPackageHeader));
  }
  // Copied first: a notification may register or unregister others.
  const std::vector<Notification> current(notifications_.begin(), notifications_.end());
  // Because this is a snapshot, a callback unregistered by an earlier one in the same round is
  // still called, and one registered during the round waits for the next event.
  for (const auto& notification : current) {
    // Plain equality is enough, since RegisterPackageNotify accepts exactly one event bit per
    // registration.
    if (notification.notify_type != notify_type) continue;
    if (notification.type != efi::hii_package::kTypeAll && notification.type != package.type) continue;
    if (notification.guid && (!guid || *guid != *notification.guid)) continue;
    notification.function(package.type, guid ? &*guid : nullptr, header, handle, notify_type);
  }
}

// Stores first and notifies second: the callback gets a pointer into the stored copy and finds the
// package already in the list. The argument has been moved from by then, so the notification must
// use the list's element.
void Hii::AddPackage(PackageList& list, Package package, efi::HiiHandle handle, uint64_t notify_type) {
  list.packages.push_back(std::move(package));
  NotifyPackage(list.packages.back(), handle, notify_type);
}

Status Hii::NewPackageList(const efi::HiiPackageListHeader* header, efi::Handle driver, efi::HiiHandle* handle) {
  if (header == nullptr || handle == nullptr) return Status::kInvalidParameter;
  for (const auto& list : lists_) {
    // A duplicate is the same GUID with the same driver. Two drivers may each register a list with
    // the same GUID, and one driver may register several with different GUIDs.
    if (list.guid == header->package_list_guid && list.driver == driver) return Status::kInvalidParameter;
  }
  auto packages = ParseList(header);
  // Parsing comes before the insertion, so malformed input leaves the database and the caller's
  // handle as they were.
  if (!packages) return Status::kInvalidParameter;
  lists_.push_back(PackageList{header->package_list_guid, driver, {}});
  PackageList& list = lists_.back();
  *handle = &list;
  for (auto& package : *packages) AddPackage(list, std::move(package), &list, efi::kHiiNotifyNewPack);
  // The driver's device path joins the list, so that configuration reaches the driver that owns it.
  const Bytes path = driver != nullptr ? protocols_.DevicePathOf(driver) : Bytes();
  // A device path package supplied by the caller wins, and the driver's own is added only when
  // there is none. This test has to follow the loop that stores the supplied packages.
  const bool has_path = std::any_of(list.packages.begin(), list.packages.end(),
                                    [](const Package& p) { return p.type == efi::hii_package::kDevicePath; });
  if (!path.empty() && !has_path) {
    Bytes bytes;
    // The length covers the 4-byte package header as well as the path: a 20-byte path gives a
    // package of 24 bytes. Without those 4 the package would be cut short when an exported list is
    // parsed again.
    AppendBytes(bytes,
                efi::HiiPackageHeader::Make(static_cast<uint32_t>(4 + path.size()), efi::hii_package::kDevicePath));
    AppendBytes(bytes, ByteView(path));
    AddPackage(list, Package{efi::hii_package::kDevicePath, std::move(bytes), std::nullopt}, &list,
               efi::kHiiNotifyNewPack);
  }
  return Status::kSuccess;
}

Status Hii::RemovePackageList(efi::HiiHandle handle) {
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  // Sent while the list is still in the database, so a callback can still look up the handle it is
  // given. Once the entry is removed below, the handle no longer resolves.
  for (const auto& package : list->packages) NotifyPackage(package, handle, efi::kHiiNotifyRemovePack);
  lists_.remove_if([&](const PackageList& candidate) { return &candidate == list; });
  return Status::kSuccess;
}

Status Hii::UpdatePackageList(efi::HiiHandle handle, const efi::HiiPackageListHeader* header) {
  // The GUID in the new header is not used; the stored list keeps the GUID, driver and handle it
  // was created with.
  if (header == nullptr) return Status::kInvalidParameter;
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  auto packages = ParseList(header);
  if (!packages) return Status::kInvalidParameter;
  // Packages of each type in the new list replace the old ones of that type.
  for (const auto& incoming : *packages) {
    // Old packages are all cleared before any new one is added. With both steps in one loop, the
    // second of two incoming string packages would erase the first. Types that do not occur in the
    // new list are left alone.
    for (auto it = list->packages.begin(); it != list->packages.end();) {
      if (it->type == incoming.type) {
        // The notification must come before the erase, because it hands out a pointer into the
        // package's bytes. When a type occurs twice in the new list, the second pass finds nothing
        // left to remove and so sends nothing twice.
        NotifyPackage(*it, handle, efi::kHiiNotifyRemovePack);
        it = list->packages.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& package : *packages) AddPackage(*list, std::move(package), handle, efi::kHiiNotifyAddPack);
  return Status::kSuccess;
}

Status Hii::ListPackageLists(uint8_t type, const efi::Guid* guid, uint64_t* length, efi::HiiHandle* handles) {
  // The length is in bytes, not handles. Null handles with a length of zero is the accepted way to
  // ask for the size.
  if (length == nullptr || (handles == nullptr && *length != 0)) return Status::kInvalidParameter;
  // This check and the next make the GUID required for GUID packages and forbidden for other
  // types, so the search below can dereference it without a test.
  if (type == efi::hii_package::kGuid && guid == nullptr) return Status::kInvalidParameter;
  if (type != efi::hii_package::kGuid && guid != nullptr) return Status::kInvalidParameter;
  std::vector<efi::HiiHandle> found;
  for (auto& list : lists_) {
    // The wildcard matches a list even if it holds no packages; any other type needs at least one
    // matching package.
    const bool matches = type == efi::hii_package::kTypeAll ||
                         std::any_of(list.packages.begin(), list.packages.end(), [&](const Package& package) {
                           if (package.type != type) return false;
                           if (type != efi::hii_package::kGuid) return true;
                           // The size check keeps the load within the package, as a GUID package
                           // may be shorter than its full header. The GUID starts at offset 4,
                           // right after the package header.
                           return package.bytes.size() >= sizeof(efi::HiiGuidPackageHeader) &&
                                  LoadUnaligned<efi::Guid>(package.bytes.data() + 4) == *guid;
                         });
    if (matches) found.push_back(&list);
  }
  if (found.empty()) return Status::kNotFound;
  const uint64_t needed = found.size() * sizeof(efi::HiiHandle);
  // Also ends the size query: something was found, so needed is at least one handle and a length
  // of zero always stops here, before the copy could touch null handles. Three lists with 8-byte
  // handles need 24.
  if (*length < needed) {
    *length = needed;
    return Status::kBufferTooSmall;
  }
  std::copy(found.begin(), found.end(), handles);
  *length = needed;
  return Status::kSuccess;
}

// Leaves room for the list header, appends the packages and an end marker, and fills the header in
// last, when the total is known. A list without packages comes out as 20 + 4 = 24 bytes, the least
// ParseList accepts.
Bytes Hii::Export(const PackageList& list) const {
  Bytes bytes(sizeof(efi::HiiPackageListHeader));
  for (const auto& package : list.packages) AppendBytes(bytes, ByteView(package.bytes));
  AppendBytes(bytes, efi::HiiPackageHeader::Make(4, efi::hii_package::kEnd));
  const efi::HiiPackageListHeader header{list.guid, static_cast<uint32_t>(bytes.size())};
  std::memcpy(bytes.data(), &header, sizeof(header));
  return bytes;
}

Status Hii::ExportPackageLists(efi::HiiHandle handle, uint64_t* size, efi::HiiPackageListHeader* buffer) {
  if (size == nullptr || (buffer == nullptr && *size != 0)) return Status::kInvalidParameter;
  Bytes all;
  if (handle != nullptr) {
    const PackageList* list = Find(handle);
    if (list == nullptr) return Status::kNotFound;
    all = Export(*list);
  } else {
    // A null handle exports the whole database as complete lists laid end to end, each with its
    // own header and end package.
    for (const auto& list : lists_) AppendBytes(all, ByteView(Export(list)));
  }
  if (*size < all.size()) {
    *size = all.size();
    return Status::kBufferTooSmall;
  }
  // A null buffer gets this far only with a size of zero and nothing to export, that is, a null
  // handle on an empty database; other size queries have already returned kBufferTooSmall.
  if (buffer == nullptr) return Status::kInvalidParameter;
  std::memcpy(buffer, all.data(), all.size());
  *size = all.size();
  return Status::kSuccess;
}

Status Hii::RegisterPackageNotify(uint8_t type, const efi::Guid* guid, efi::HiiPackageNotify function,
                                  uint64_t notify_type, efi::Handle* notify_handle) {
  if (function == nullptr || notify_handle == nullptr || !ValidPackageType(type)) return Status::kInvalidParameter;
  // Comparing the two conditions rejects both mistakes at once: a GUID filter without a GUID, and
  // a GUID given for another type.
  if ((type == efi::hii_package::kGuid) != (guid != nullptr)) return Status::kInvalidParameter;
  const uint64_t kinds =
      efi::kHiiNotifyNewPack | efi::kHiiNotifyRemovePack | efi::kHiiNotifyExportPack | efi::kHiiNotifyAddPack;
  // Exactly one known event bit must be set. The last test clears the lowest bit: 4 & 3 is 0 and
  // passes, while two events combined as 6 leave 6 & 5 = 4 and are refused. NotifyPackage compares
  // with equality and depends on this.
  if (notify_type == 0 || (notify_type & ~kinds) != 0 || (notify_type & (notify_type - 1)) != 0) {
    return Status::kInvalidParameter;
  }
  std::optional<efi::Guid> package_guid;
  // Copied by value, so the caller's GUID need not outlive this call.
  if (guid != nullptr) package_guid = *guid;
  notifications_.push_back(Notification{type, package_guid, function, notify_type});
  *notify_handle = &notifications_.back();
  return Status::kSuccess;
}

Status Hii::UnregisterPackageNotify(efi::Handle notify_handle) {
  const size_t before = notifications_.size();
  // Matches by address without reading through the handle, so an unknown one removes nothing. The
  // unchanged size then tells the caller it was not found.
  notifications_.remove_if([&](const Notification& n) { return &n == notify_handle; });
  return notifications_.size() == before ? Status::kNotFound : Status::kSuccess;
}

Status Hii::GetPackageListHandle(efi::HiiHandle handle, efi::Handle* driver) {
  if (driver == nullptr) return Status::kInvalidParameter;
  const PackageList* list = Find(handle);
  // An unknown handle is kInvalidParameter here, while removal, update and export answer kNotFound
  // for it.
  if (list == nullptr) return Status::kInvalidParameter;
  *driver = list->driver;
  return Status::kSuccess;
}

}  // namespace kova::test
