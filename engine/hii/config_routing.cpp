#include "engine/hii/config_routing.h"

#include <cstring>

#include "common/config_strings.h"
#include "common/wide_text.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/route_state.h"
#include "platform/device_path.h"
#include "platform/efi/form_browser.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

// The network driver's settings, which it rebuilds from the device; routing them back would fight it.
constexpr efi::Guid kUndiSettingsGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};
constexpr std::u16string_view kUndiSettingsName = u"UndiNVData";
constexpr uint32_t kAttributesOfANewVariable = efi::kVariableNonVolatile | efi::kVariableBootServiceAccess;
constexpr size_t kShortestRoutablePath = 4;

efi::HiiHandle AsHiiHandle(HiiHandleValue value) { return reinterpret_cast<efi::HiiHandle>(value); }

Result<efi::Handle> DriverOf(const VariableRecord& record) {
  KOVA_TRY(LocateHiiProtocols());
  const efi::HiiDatabaseProtocol* database = GetHiiProtocols().database;
  efi::Handle driver = nullptr;
  KOVA_TRY(database->get_package_list_handle(database, AsHiiHandle(record.hii_handle), &driver));
  return driver;
}

bool IsNameValue(const VariableRecord& record) { return (record.flags & VariableRecord::kNameValueVarStore) != 0; }

std::u16string_view TextOf(const efi::Char16* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

efi::Char16* PositionIn(const efi::Char16* text, size_t position) { return const_cast<efi::Char16*>(text + position); }

}  // namespace

efi::Char16* PoolString(std::u16string_view text) {
  auto buffer = PoolBuffer::Allocate((text.size() + 1) * sizeof(char16_t));
  if (!buffer) return nullptr;
  std::memcpy(buffer->data(), text.data(), text.size() * sizeof(char16_t));
  std::memset(buffer->data() + text.size() * sizeof(char16_t), 0, sizeof(char16_t));
  return static_cast<efi::Char16*>(buffer->Release());
}

Result<std::u16string> GetVariableConfigHeader(const VariableRecord& record) {
  const auto driver = DriverOf(record);
  if (!driver) return driver.status();
  const auto* path_protocol = HandleProtocol<efi::DevicePathProtocol>(*driver);
  std::optional<DevicePath> path;
  if (path_protocol) path = DevicePath::FromFirmware(path_protocol);
  return BuildConfigHeader(record.vendor_guid, record.name, path ? path->bytes() : ByteView());
}

Result<Bytes> ReadVarstoreViaHii(const VariableRecord& record, uint16_t offset, uint16_t width) {
  auto header = GetVariableConfigHeader(record);
  if (!header) return header.status();
  const bool name_value = IsNameValue(record);
  std::u16string request = *header;
  if (name_value) {
    request += u"&";
    request += record.name;
  } else {
    AppendOffsetWidth(request, offset, width);
  }

  PoolPtr<efi::Char16> results;
  Status status = Status::kSuccess;
  {
    const ScopedCallbackContext context({record.hii_handle, 0});
    const ScopedDriverRoute route;
    efi::Char16* progress = nullptr;
    if (name_value) {
      const auto driver = DriverOf(record);
      if (!driver) return driver.status();
      const auto* access = HandleProtocol<efi::HiiConfigAccessProtocol>(*driver);
      if (!access) return Status::kNotFound;
      status = access->extract_config(access, request.c_str(), &progress, results.Receive());
    } else {
      const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
      if (!routing) return Status::kNotFound;
      status = routing->extract_config(routing, request.c_str(), &progress, results.Receive());
    }
  }
  KOVA_TRY(status);
  const std::u16string_view answer = TextOf(results.get());
  KOVA_TRY(ValidateConfigString(answer, name_value));

  Bytes value;
  if (name_value) {
    const auto digits = ConfigValueAfter(answer, record.name + u"=");
    if (!digits) return Status::kNotFound;
    value = DecodeHexValue(*digits, width);
  } else {
    const auto digits = ConfigValueAfter(answer, u"&VALUE=");
    if (!digits) return Status::kNotFound;
    value = DecodeHexToBuffer(*digits);
  }
  // Callers copy `width` bytes out of the answer, so it must hold them all.
  if (value.size() < width) return Status::kNotFound;
  value.resize(width);
  return value;
}

Status WriteVariableThroughConfigRouting(const VariableRecord& record, ByteView data) {
  if (record.name == kUndiSettingsName && record.vendor_guid == kUndiSettingsGuid) return Status::kSuccess;
  auto header = GetVariableConfigHeader(record);
  if (!header) return header.status();
  std::u16string configuration = *header;
  if (IsNameValue(record)) {
    configuration += u"&" + record.name + u"=" + BufferToConfigHex(data) + u"&";
  } else {
    AppendOffsetWidth(configuration, 0, data.size());
    configuration += u"&VALUE=" + EncodeHexNumber(data);
  }
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (!routing) return Status::kNotFound;
  const ScopedDriverRoute route;
  efi::Char16* progress = nullptr;
  return routing->route_config(routing, configuration.c_str(), &progress);
}

namespace {

Status EFIAPI EngineExtractConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* request,
                                  efi::Char16** progress, efi::Char16** results) {
  if (progress == nullptr || results == nullptr) return Status::kInvalidParameter;
  *results = nullptr;
  *progress = const_cast<efi::Char16*>(request);
  if (request == nullptr) return Status::kInvalidParameter;
  const std::u16string_view text(request);
  const auto names = ParseHeaderNames(text);
  if (!names) return Status::kInvalidParameter;
  *progress = PositionIn(request, names->end);
  if (text.substr(names->end, 1) != u"&") return Status::kInvalidParameter;

  const auto variable = ReadVariable(names->name, names->guid<efi::Guid>());
  if (!variable) {
    *progress = const_cast<efi::Char16*>(request);
    return variable.status();
  }

  // The PATH part, up to the next '&'.
  const size_t path_end = text.find(u'&', names->end + 1);
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (routing == nullptr && IsError(LocateHiiProtocols())) return Status::kNotFound;
  routing = GetHiiProtocols().config_routing;
  if (routing == nullptr) return Status::kNotFound;
  efi::Char16* routing_progress = nullptr;
  if (path_end == std::u16string_view::npos) {
    std::u16string whole(text);
    AppendOffsetWidth(whole, 0, variable->data.size());
    const Status status = routing->block_to_config(routing, whole.c_str(), variable->data.data(), variable->data.size(),
                                                   results, &routing_progress);
    *progress = PositionIn(request, text.size());
    return status;
  }
  if (text.substr(path_end + 1, 7) == u"OFFSET=") {
    const Status status = routing->block_to_config(routing, request, variable->data.data(), variable->data.size(),
                                                   results, &routing_progress);
    *progress = routing_progress ? routing_progress : PositionIn(request, text.size());
    return status;
  }
  *progress = PositionIn(request, path_end + 1);
  return Status::kInvalidParameter;
}

Status EFIAPI EngineRouteConfig(const efi::HiiConfigAccessProtocol*, const efi::Char16* configuration,
                                efi::Char16** progress) {
  if (progress != nullptr) *progress = nullptr;
  if (configuration == nullptr || progress == nullptr) return Status::kInvalidParameter;
  const std::u16string_view text(configuration);
  if (text.substr(0, 5) != u"GUID=") return Status::kNotFound;

  // The PATH must name a device that is there.
  const auto path_bytes = ParsePathPart(text);
  if (!path_bytes || path_bytes->size() < kShortestRoutablePath) return Status::kNotFound;
  const uint8_t first_type = (*path_bytes)[0];
  const size_t first_length = (*path_bytes)[2] | (*path_bytes)[3] << 8;
  if (!((first_type >= 1 && first_type <= 5) || first_type == 0x7F) || first_length > path_bytes->size()) {
    return Status::kNotFound;
  }
  auto path = DevicePath::Parse(*path_bytes);
  if (!path) return Status::kNotFound;
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return Status::kNotReady;
  efi::DevicePathProtocol* remaining = path->get_mutable();
  efi::Handle device = nullptr;
  if (IsError(boot_services->locate_device_path(&efi::DevicePathProtocol::kGuid, &remaining, &device))) {
    return Status::kNotFound;
  }

  const auto names = ParseHeaderNames(text);
  if (!names || text.substr(names->end, 1) != u"&") return Status::kInvalidParameter;

  Variable variable;
  if (auto stored = ReadVariable(names->name, names->guid<efi::Guid>())) {
    variable = std::move(*stored);
  } else {
    variable.attributes = kAttributesOfANewVariable;
  }

  KOVA_TRY(LocateHiiProtocols());
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (routing == nullptr) return Status::kNotFound;
  // The router says how large the block must be; ask again only while that grows, so a driver that keeps
  // answering an error can't hold the call.
  for (;;) {
    uint64_t size = variable.data.size();
    efi::Char16* routing_progress = nullptr;
    uint8_t empty = 0;
    const Status status = routing->config_to_block(
        routing, configuration, variable.data.empty() ? &empty : variable.data.data(), &size, &routing_progress);
    const bool asks_more = status == Status::kBufferTooSmall || status == Status::kDeviceError ||
                           (status == Status::kInvalidParameter && variable.data.empty());
    if (asks_more && size > variable.data.size()) {
      variable.data.resize(size, 0);
      continue;
    }
    *progress = routing_progress;
    KOVA_TRY(status);
    break;
  }
  return WriteVariable(names->name, names->guid<efi::Guid>(), variable.attributes, variable.data);
}

Status EFIAPI EngineCallback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction, efi::QuestionId, uint8_t,
                             efi::IfrTypeValue*, efi::BrowserActionRequest*) {
  return Status::kUnsupported;
}

const efi::HiiConfigAccessProtocol kEngineConfigAccess = {EngineExtractConfig, EngineRouteConfig, EngineCallback};

}  // namespace

const efi::HiiConfigAccessProtocol& EngineConfigAccess() { return kEngineConfigAccess; }

Status SetBrowserData(ByteView block, const efi::Guid* variable_guid, const char16_t* variable_name) {
  static FirmwarePointer<const efi::FormBrowser2Protocol> located;
  const efi::FormBrowser2Protocol* browser = located.Get([] { return LocateProtocol<efi::FormBrowser2Protocol>(); });
  if (browser == nullptr) return Status::kNotFound;
  if (GetHiiProtocols().config_routing == nullptr) (void)LocateHiiProtocols();
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (routing == nullptr) return Status::kNotFound;

  uint64_t size = 0;
  Status status = browser->browser_callback(browser, &size, nullptr, true, variable_guid, variable_name);
  if (status != Status::kBufferTooSmall) return status;
  std::u16string current(size / sizeof(char16_t) + 1, u'\0');
  status = browser->browser_callback(browser, &size, current.data(), true, variable_guid, variable_name);
  KOVA_TRY(status);
  current.resize(std::u16string_view(current.c_str()).size());

  // A placeholder header lets the router read the browser's OFFSET/WIDTH pairs as a request.
  std::u16string request = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&" + current;
  StripConfigValues(request);
  PoolPtr<efi::Char16> response;
  efi::Char16* progress = nullptr;
  KOVA_TRY(
      routing->block_to_config(routing, request.c_str(), block.data(), block.size(), response.Receive(), &progress));
  std::u16string_view answer = TextOf(response.get());
  const size_t body = answer.find(u"OFFSET=");
  if (body == std::u16string_view::npos) return Status::kNotFound;
  std::u16string results(answer.substr(body));
  uint64_t results_size = (results.size() + 1) * sizeof(char16_t);
  return browser->browser_callback(browser, &results_size, results.data(), false, variable_guid, variable_name);
}

}  // namespace kova::engine
