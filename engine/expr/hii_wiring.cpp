#include "engine/expr/hii_wiring.h"

#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "platform/protocol.h"

namespace kova::engine {
namespace {

efi::HiiHandle AsHandle(HiiHandleValue value) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(value));
}

std::optional<std::u16string> Fetch(HiiHandleValue handle, uint16_t id) { return FetchHiiString(AsHandle(handle), id); }

// An action question's configuration goes to its driver through the firmware's routing.
Status RouteThroughConfigRouting(std::u16string_view configuration) {
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (routing == nullptr) return Status::kNotReady;
  const std::u16string text(configuration);
  efi::Char16* progress = nullptr;
  return routing->route_config(routing, text.c_str(), &progress);
}

Result<efi::HiiConfigAccessProtocol*> ConfigAccessOf(HiiHandleValue handle) {
  const efi::HiiDatabaseProtocol* database = GetHiiProtocols().database;
  if (database == nullptr) return Status::kNotReady;
  efi::Handle driver = nullptr;
  KOVA_TRY(database->get_package_list_handle(database, AsHandle(handle), &driver));
  auto* access = HandleProtocol<efi::HiiConfigAccessProtocol>(driver);
  if (access == nullptr) return Status::kUnsupported;
  return access;
}

}  // namespace

Status FindConfigAccess(HiiHandleValue handle) { return ConfigAccessOf(handle).status(); }

Status CallConfigAccess(HiiHandleValue handle, efi::BrowserAction action, uint16_t question_id, uint8_t type,
                        MutableByteView value, efi::BrowserActionRequest* request) {
  if (value.size() < sizeof(efi::IfrTypeValue)) return Status::kNotReady;
  const auto access = ConfigAccessOf(handle);
  if (!access) return access.status();
  return (*access)->callback(*access, action, question_id, type, reinterpret_cast<efi::IfrTypeValue*>(value.data()),
                             request);
}

void ConnectExpressionsToHii() {
  CallbackSeams callbacks = GetCallbackSeams();
  callbacks.find_driver = FindConfigAccess;
  callbacks.call_driver = CallConfigAccess;
  callbacks.add_string = [](HiiHandleValue handle, std::u16string_view text) {
    return static_cast<uint16_t>(AddStringToAllLanguages(AsHandle(handle), text));
  };
  callbacks.fetch_string = Fetch;
  callbacks.route_config = RouteThroughConfigRouting;
  callbacks.reset_string = [](HiiHandleValue handle, uint16_t id) {
    (void)SetStringAllLanguages(AsHandle(handle), id, u"");
  };
  SetCallbackSeams(callbacks);

  RecordConditionSeams conditions = GetRecordConditionSeams();
  conditions.fetch_string = Fetch;
  SetRecordConditionSeams(conditions);
}

}  // namespace kova::engine
