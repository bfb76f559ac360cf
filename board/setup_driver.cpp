#include "board/setup_driver.h"

#include <algorithm>
#include <string>

#include "board/setup_callbacks.h"
#include "board/volume_files.h"
#include "common/byte_reader.h"
#include "common/config_strings.h"
#include "platform/efi/device_path.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_string.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr uint8_t kVarStoreOpcode = 0x24;
constexpr uint8_t kVarStoreEfiOpcode = 0x26;
constexpr uint8_t kOpcodeLengthMask = 0x7F;

#pragma pack(push, 1)
struct OpcodeHeader {
  uint8_t opcode;
  uint8_t length_and_scope;
};
struct VarStoreFields {
  efi::Guid guid;
  uint16_t id;
  uint16_t size;
};
struct VarStoreEfiFields {
  uint16_t id;
  efi::Guid guid;
  uint32_t attributes;
  uint16_t size;
};
struct SetupDriverPath {
  efi::VendorNode vendor;
  efi::DevicePathProtocol end;
};
#pragma pack(pop)

std::u16string AsciiName(ByteView bytes) {
  std::u16string name;
  for (const uint8_t c : bytes) {
    if (c == 0) break;
    name.push_back(static_cast<char16_t>(c));
  }
  return name;
}

// Appends the stores of one form package (header included).
bool ReadFormPackage(ByteView package, std::vector<SetupStore>& stores) {
  ByteReader reader(package);
  if (!reader.Skip(sizeof(efi::HiiPackageHeader))) return false;
  while (!reader.empty()) {
    const auto header = reader.Peek<OpcodeHeader>();
    if (!header) return false;
    const size_t length = header->length_and_scope & kOpcodeLengthMask;
    const auto opcode = reader.ReadBytes(length);
    if (length < sizeof(OpcodeHeader) || !opcode) return false;
    ByteReader fields(opcode->subspan(sizeof(OpcodeHeader)));
    if (header->opcode == kVarStoreOpcode) {
      const auto store = fields.Read<VarStoreFields>();
      if (!store) return false;
      stores.push_back(
          {store->guid, AsciiName(fields.rest()), store->id, store->size, 0, false, Bytes(store->size, 0)});
    } else if (header->opcode == kVarStoreEfiOpcode) {
      const auto store = fields.Read<VarStoreEfiFields>();
      if (!store) return false;
      stores.push_back({store->guid, AsciiName(fields.rest()), store->id, store->size, store->attributes, true, {}});
    }
  }
  return true;
}

struct Driver {
  efi::HiiConfigAccessProtocol access{};
  SetupDriverPath path{};
  efi::Handle handle = nullptr;
  efi::HiiHandle package_list = nullptr;
  std::vector<SetupStore> stores;
};
Driver* Installed = nullptr;

SetupStore* FindStore(const efi::Guid& guid, std::u16string_view name) {
  if (Installed == nullptr) return nullptr;
  for (SetupStore& store : Installed->stores) {
    if (store.guid == guid && store.name == name) return &store;
  }
  return nullptr;
}

const efi::HiiConfigRoutingProtocol* Routing() { return LocateProtocol<efi::HiiConfigRoutingProtocol>(); }

// The store's value as it stands: a missing variable reads as zeros of the declared size.
Bytes CurrentValue(const SetupStore& store) {
  if (!store.is_variable) return store.buffer;
  auto variable = ReadVariable(store.name, store.guid);
  Bytes value = variable ? std::move(variable->data) : Bytes();
  value.resize(store.size, 0);
  return value;
}

Status WriteValue(SetupStore& store, ByteView value) {
  if (!store.is_variable) {
    store.buffer.assign(value.begin(), value.end());
    return Status::kSuccess;
  }
  auto stored = ReadVariable(store.name, store.guid);
  const uint32_t attributes = stored ? stored->attributes : store.attributes;
  return WriteVariable(store.name, store.guid, attributes, value);
}

std::u16string HeaderOf(const SetupStore& store) {
  return BuildConfigHeader(store.guid, store.name, BytesOf(Installed->path));
}

// One store's answer: the asked blocks, or the whole store when the request names none.
Status ExtractOne(const SetupStore& store, std::u16string request, std::u16string& answer) {
  const efi::HiiConfigRoutingProtocol* routing = Routing();
  if (routing == nullptr) return Status::kNotReady;
  if (request.find(u"&OFFSET=") == std::u16string::npos) AppendOffsetWidth(request, 0, store.size);
  const Bytes value = CurrentValue(store);
  PoolPtr<efi::Char16> config;
  efi::Char16* progress = nullptr;
  const Status status =
      routing->block_to_config(routing, request.c_str(), value.data(), value.size(), config.Receive(), &progress);
  if (IsError(status)) return status;
  answer = config ? std::u16string(config.get()) : std::u16string();
  return Status::kSuccess;
}

Status EFIAPI ExtractConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* request, efi::Char16** progress,
                            efi::Char16** results) {
  if (progress == nullptr || results == nullptr || Installed == nullptr) return Status::kInvalidParameter;
  *progress = const_cast<efi::Char16*>(request);
  *results = nullptr;
  std::u16string joined;
  if (request == nullptr) {
    // Everything the driver keeps.
    for (const SetupStore& store : Installed->stores) {
      std::u16string answer;
      if (IsError(ExtractOne(store, HeaderOf(store), answer))) continue;
      if (!joined.empty()) joined.push_back(u'&');
      joined += answer;
    }
  } else {
    const std::u16string_view text(request);
    const auto names = ParseHeaderNames(text);
    if (!names) return Status::kInvalidParameter;
    const SetupStore* store = FindStore(names->guid<efi::Guid>(), names->name);
    if (store == nullptr) return Status::kNotFound;
    KOVA_TRY(ExtractOne(*store, std::u16string(text), joined));
    *progress = const_cast<efi::Char16*>(request + text.size());
  }
  *results = PoolString(joined);
  return *results ? Status::kSuccess : Status::kOutOfResources;
}

Status EFIAPI RouteConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* configuration,
                          efi::Char16** progress) {
  if (configuration == nullptr || progress == nullptr || Installed == nullptr) return Status::kInvalidParameter;
  *progress = const_cast<efi::Char16*>(configuration);
  const auto names = ParseHeaderNames(configuration);
  if (!names) return Status::kInvalidParameter;
  SetupStore* store = FindStore(names->guid<efi::Guid>(), names->name);
  if (store == nullptr) return Status::kNotFound;
  const efi::HiiConfigRoutingProtocol* routing = Routing();
  if (routing == nullptr) return Status::kNotReady;
  Bytes value = CurrentValue(*store);
  uint64_t size = value.size();
  efi::Char16* routing_progress = nullptr;
  const Status status = routing->config_to_block(routing, configuration, value.data(), &size, &routing_progress);
  // The forms declare the size; a block beyond it is not this store's.
  if (IsError(status)) return status == Status::kBufferTooSmall ? Status::kInvalidParameter : status;
  KOVA_TRY(WriteValue(*store, value));
  *progress = const_cast<efi::Char16*>(configuration + std::u16string_view(configuration).size());
  return Status::kSuccess;
}

Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action, efi::QuestionId question,
                       uint8_t, efi::IfrTypeValue*, efi::BrowserActionRequest*) {
  return AnswerSetupCallback(SetupPackageList(), action, question);
}

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

}  // namespace

std::optional<std::vector<SetupStore>> ReadDeclaredStores(ByteView package_list) {
  ByteReader reader(package_list);
  const auto header = reader.Read<efi::HiiPackageListHeader>();
  if (!header || header->package_length < sizeof(efi::HiiPackageListHeader) ||
      header->package_length > package_list.size()) {
    return std::nullopt;
  }
  reader = ByteReader(package_list.first(header->package_length));
  (void)reader.Skip(sizeof(efi::HiiPackageListHeader));
  std::vector<SetupStore> stores;
  while (!reader.empty()) {
    const auto package = reader.Peek<efi::HiiPackageHeader>();
    if (!package || package->Length() < sizeof(efi::HiiPackageHeader)) return std::nullopt;
    const auto bytes = reader.ReadBytes(package->Length());
    if (!bytes) return std::nullopt;
    if (package->type == efi::hii_package::kEnd) break;
    if (package->type == efi::hii_package::kForms && !ReadFormPackage(*bytes, stores)) return std::nullopt;
  }
  return stores;
}

Status InstallSetupDriver(ByteView package_list) {
  if (Installed != nullptr) return Status::kAlreadyStarted;
  auto stores = ReadDeclaredStores(package_list);
  if (!stores) return Status::kVolumeCorrupted;
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr) return Status::kNotReady;

  Driver& driver = TheDriver();
  driver = Driver{};
  driver.access = {ExtractConfig, RouteConfig, Callback};
  driver.path.vendor.header = {
      efi::device_path::kTypeHardware, efi::device_path::kHardwareVendor, {sizeof(efi::VendorNode), 0}};
  driver.path.vendor.vendor_guid = kSetupDriverPathGuid;
  driver.path.end = {efi::device_path::kTypeEnd, efi::device_path::kEndEntire, {sizeof(efi::DevicePathProtocol), 0}};
  driver.stores = std::move(*stores);

  KOVA_TRY(InstallProtocol(&driver.handle, &driver.path.vendor.header));
  if (const Status status = InstallProtocol(&driver.handle, &driver.access); IsError(status)) {
    (void)UninstallProtocol(driver.handle, &driver.path.vendor.header);
    return status;
  }
  Installed = &driver;
  const Status status =
      database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(package_list.data()),
                                 driver.handle, &driver.package_list);
  if (IsError(status)) UninstallSetupDriver();
  return status;
}

Status SetStringInEveryLanguage(efi::HiiHandle package_list, efi::StringId id, std::u16string_view text) {
  const auto* hii = LocateProtocol<efi::HiiStringProtocol>();
  if (hii == nullptr) return Status::kNotReady;
  uint64_t size = 0;
  const Status status = hii->get_languages(hii, package_list, nullptr, &size);
  if (status != Status::kBufferTooSmall) return IsError(status) ? status : Status::kNotFound;
  std::string list(size + 1, '\0');
  KOVA_TRY(hii->get_languages(hii, package_list, list.data(), &size));
  list.resize(list.find('\0'));
  const std::u16string terminated(text);
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(';', start), list.size());
    const std::string language = list.substr(start, end - start);
    if (!language.empty()) {
      KOVA_TRY(hii->set_string(hii, package_list, id, language.c_str(), terminated.c_str(), nullptr));
    }
    start = end + 1;
  }
  return Status::kSuccess;
}

Status InstallSetupDriver() {
  // The database keeps its own copy of the list.
  const auto section = ReadRawSection(kSetupFormsFileGuid);
  return section ? InstallSetupDriver(section->bytes()) : Status::kNotFound;
}

void UninstallSetupDriver() {
  if (Installed == nullptr) return;
  if (Installed->package_list != nullptr) {
    if (const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>()) {
      (void)database->remove_package_list(database, Installed->package_list);
    }
  }
  (void)UninstallProtocol(Installed->handle, &Installed->access);
  (void)UninstallProtocol(Installed->handle, &Installed->path.vendor.header);
  Installed->stores.clear();
  Installed->stores.shrink_to_fit();
  Installed = nullptr;
}

efi::Handle SetupDriverHandle() { return Installed ? Installed->handle : nullptr; }
efi::HiiHandle SetupPackageList() { return Installed ? Installed->package_list : nullptr; }

}  // namespace kova::board

namespace kova::board {

std::optional<uint16_t> DeclaredStoreSize(const efi::Guid& guid, std::u16string_view name) {
  const SetupStore* store = FindStore(guid, name);
  if (store == nullptr) return std::nullopt;
  return store->size;
}

}  // namespace kova::board
