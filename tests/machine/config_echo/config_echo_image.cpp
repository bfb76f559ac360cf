// A stand-in front end for the machine tests of the configuration routing: its power-on flow reads every buffer
// store that the registered form sets declare through the firmware's Config Routing and reports each on the debug
// port, with the router's own answer for a store that could not be read, and what its driver answers when asked
// directly, for that store and for everything it keeps.
#include <cstdio>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/config_strings.h"
#include "engine/hii/config_routing.h"
#include "engine/hii/hii_protocols.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "platform/variable.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

const char test::kReportPrefix[] = "kova-config: ";

namespace {

using test::Say;

constexpr uint8_t kVarStoreOpcode = 0x24;

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// The buffer stores of one exported package list.
void CollectStores(ByteView list, efi::HiiHandle handle, std::vector<engine::VariableRecord>& stores) {
  ByteReader reader(list);
  if (!reader.Skip(sizeof(efi::HiiPackageListHeader))) return;
  while (!reader.empty()) {
    const auto header = reader.Peek<efi::HiiPackageHeader>();
    if (!header || header->Length() < sizeof(efi::HiiPackageHeader)) return;
    const auto package = reader.ReadBytes(header->Length());
    if (!package || header->type == efi::hii_package::kEnd) return;
    if (header->type != efi::hii_package::kForms) continue;
    ByteReader opcodes(package->subspan(sizeof(efi::HiiPackageHeader)));
    while (opcodes.remaining() >= 2) {
      const ByteView rest = opcodes.rest();
      const size_t length = rest[1] & 0x7F;
      if (length < 2 || !opcodes.Skip(length)) break;
      // VARSTORE: header, GUID, id, size, ASCII name.
      if (rest[0] != kVarStoreOpcode || length < 22) continue;
      engine::VariableRecord record;
      record.vendor_guid = LoadUnaligned<efi::Guid>(rest.data() + 2);
      record.size = LoadUnaligned<uint16_t>(rest.data() + 20);
      for (size_t i = 22; i < length && rest[i] != 0; ++i) record.name.push_back(static_cast<char16_t>(rest[i]));
      record.hii_handle = reinterpret_cast<engine::HiiHandleValue>(handle);
      stores.push_back(std::move(record));
    }
  }
}

// Which start this is: the first changes the platform driver's preferred resolution, the one after the reset
// looks for it.
constexpr efi::Guid kProbeStateGuid{0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x6A}};
constexpr char16_t kProbeStateName[] = u"KovaConfigReset";
// The platform driver's state: the current preferred resolution as text, then the index of the next one.
constexpr size_t kPlatformStateSize = 36;
constexpr size_t kNextResolutionOffset = 32;
constexpr size_t kResolutionTextCharacters = 16;
constexpr uint32_t kWantedResolution = 2;

// What the platform driver answers for everything that it keeps: its header and its state.
struct PlatformAnswer {
  std::u16string header;
  Bytes state;
};

std::optional<PlatformAnswer> AskPlatformDriver(const engine::VariableRecord& store) {
  const efi::HiiDatabaseProtocol* database = engine::GetHiiProtocols().database;
  efi::Handle driver = nullptr;
  if (IsError(
          database->get_package_list_handle(database, reinterpret_cast<efi::HiiHandle>(store.hii_handle), &driver))) {
    return std::nullopt;
  }
  auto* access = HandleProtocol<efi::HiiConfigAccessProtocol>(driver);
  efi::Char16* progress = nullptr;
  PoolPtr<efi::Char16> everything;
  if (!access || IsError(access->extract_config(access, nullptr, &progress, everything.Receive())) || !everything) {
    return std::nullopt;
  }
  const std::u16string_view answer(everything.get());
  const auto value = ConfigValueAfter(answer, u"&VALUE=");
  const size_t blocks = answer.find(u"&OFFSET=");
  if (!value || blocks == std::u16string_view::npos) return std::nullopt;
  PlatformAnswer result{std::u16string(answer.substr(0, blocks)), DecodeHexToBuffer(*value)};
  if (result.state.size() < kPlatformStateSize) return std::nullopt;
  return result;
}

std::string ResolutionText(const Bytes& state) {
  std::string text;
  for (size_t i = 0; i < kResolutionTextCharacters; ++i) {
    const char16_t c = LoadUnaligned<char16_t>(&state[2 * i]);
    if (c == 0) break;
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

void ReportDisplay() {
  for (efi::Handle handle : LocateHandles<efi::GraphicsOutputProtocol>()) {
    auto* gop = HandleProtocol<efi::GraphicsOutputProtocol>(handle);
    if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) continue;
    Say("display: mode %u of %u, %ux%u", gop->mode->mode, gop->mode->max_mode, gop->mode->info->horizontal_resolution,
        gop->mode->info->vertical_resolution);
  }
}

// The first start routes another preferred resolution to the platform driver through the firmware's Config
// Routing, under the name that the driver answers for, and resets; the start after the reset reports what the
// driver keeps.
bool ChangePlatformResolution(const engine::VariableRecord& store) {
  const auto answer = AskPlatformDriver(store);
  if (!answer) {
    Say("platform driver: no answer");
    return false;
  }
  Say("platform resolution: \"%s\"", ResolutionText(answer->state).c_str());
  if (ReadVariable(kProbeStateName, kProbeStateGuid)) {
    (void)DeleteVariable(kProbeStateName, kProbeStateGuid);
    ReportDisplay();
    return false;
  }
  Bytes state = answer->state;
  state.resize(kPlatformStateSize);
  StoreUnaligned(&state[kNextResolutionOffset], kWantedResolution);
  std::u16string configuration = answer->header;
  AppendOffsetWidth(configuration, 0, state.size());
  configuration += u"&VALUE=" + EncodeHexNumber(state);
  const efi::HiiConfigRoutingProtocol* routing = engine::GetHiiProtocols().config_routing;
  efi::Char16* progress = nullptr;
  const Status routed = routing->route_config(routing, configuration.c_str(), &progress);
  const auto after = AskPlatformDriver(store);
  Say("routed platform resolution %u: %llx, now \"%s\"", kWantedResolution, static_cast<unsigned long long>(routed),
      after ? ResolutionText(after->state).c_str() : "?");
  (void)WriteVariable(kProbeStateName, kProbeStateGuid, 7, BytesOf(kWantedResolution));
  return true;
}

// What the router answered for a store that could not be read.
void ReportAnswer(const engine::VariableRecord& store) {
  auto header = engine::GetVariableConfigHeader(store);
  if (!header) return Say("no header: %llx", static_cast<unsigned long long>(header.status()));
  std::u16string request = *header + u"&OFFSET=0&WIDTH=" + u"1";
  const efi::HiiConfigRoutingProtocol* routing = engine::GetHiiProtocols().config_routing;
  efi::Char16* progress = nullptr;
  efi::Char16* results = nullptr;
  const Status status = routing->extract_config(routing, request.c_str(), &progress, &results);
  Say("asked %s: %llx %s", Narrow(request).c_str(), static_cast<unsigned long long>(status),
      results ? Narrow(std::u16string_view(results).substr(0, 150)).c_str() : "-");
  efi::Char16* all = nullptr;
  const Status whole = routing->extract_config(routing, header->c_str(), &progress, &all);
  Say("asked whole: %llx %s", static_cast<unsigned long long>(whole),
      all ? Narrow(std::u16string_view(all).substr(0, 150)).c_str() : "-");
  // The same question put to the driver that registered the forms, past the router.
  const efi::HiiDatabaseProtocol* database = engine::GetHiiProtocols().database;
  efi::Handle driver = nullptr;
  const Status owner =
      database->get_package_list_handle(database, reinterpret_cast<efi::HiiHandle>(store.hii_handle), &driver);
  auto* access = owner == Status::kSuccess ? HandleProtocol<efi::HiiConfigAccessProtocol>(driver) : nullptr;
  efi::Char16* direct = nullptr;
  const Status answer =
      access ? access->extract_config(access, header->c_str(), &progress, &direct) : Status::kUnsupported;
  Say("asked its driver: owner %llx, access %s, answer %llx %s", static_cast<unsigned long long>(owner),
      access ? "yes" : "no", static_cast<unsigned long long>(answer),
      direct ? Narrow(std::u16string_view(direct).substr(0, 150)).c_str() : "-");
  efi::Char16* everything = nullptr;
  const Status all_answer =
      access ? access->extract_config(access, nullptr, &progress, &everything) : Status::kUnsupported;
  Say("asked its driver for everything: %llx %s", static_cast<unsigned long long>(all_answer),
      everything ? Narrow(std::u16string_view(everything).substr(0, 150)).c_str() : "-");
  for (efi::Handle handle : LocateHandles<efi::GraphicsOutputProtocol>()) {
    auto* gop = HandleProtocol<efi::GraphicsOutputProtocol>(handle);
    if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) continue;
    Say("display: mode %u of %u, %ux%u", gop->mode->mode, gop->mode->max_mode, gop->mode->info->horizontal_resolution,
        gop->mode->info->vertical_resolution);
  }
}

Status EFIAPI RunPostFlow() {
  if (IsError(engine::LocateHiiProtocols())) return Status::kNotFound;
  const efi::HiiDatabaseProtocol* database = engine::GetHiiProtocols().database;
  uint64_t size = 0;
  (void)database->list_package_lists(database, efi::hii_package::kForms, nullptr, &size, nullptr);
  std::vector<efi::HiiHandle> handles(size / sizeof(efi::HiiHandle));
  if (IsError(database->list_package_lists(database, efi::hii_package::kForms, nullptr, &size, handles.data()))) {
    return Status::kNotFound;
  }
  std::vector<engine::VariableRecord> stores;
  for (efi::HiiHandle handle : handles) {
    uint64_t list_size = 0;
    (void)database->export_package_lists(database, handle, &list_size, nullptr);
    std::vector<uint8_t> list(list_size);
    if (IsError(database->export_package_lists(database, handle, &list_size,
                                               reinterpret_cast<efi::HiiPackageListHeader*>(list.data())))) {
      continue;
    }
    CollectStores(list, handle, stores);
  }
  for (const engine::VariableRecord& store : stores) {
    const auto value = engine::ReadVarstoreViaHii(store, 0, store.size);
    Say("store %s size %u read %llx first %02x", Narrow(store.name).c_str(), store.size,
        static_cast<unsigned long long>(value.status()), value && !value->empty() ? (*value)[0] : 0u);
    if (!value) ReportAnswer(store);
  }
  for (const engine::VariableRecord& store : stores) {
    if (store.name != u"MainFormState" || !ChangePlatformResolution(store)) continue;
    Say("resetting");
    GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
  }
  Say("done: %zu form sets, %zu stores", handles.size(), stores.size());
  return Status::kSuccess;
}

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) { return test::InstallStandInPostFlow(&RunPostFlow); }

}  // namespace kova
