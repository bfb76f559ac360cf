#include "engine/browser/form_browser.h"

#include <cstring>
#include <vector>

#include "common/config_blocks.h"
#include "common/config_strings.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/config_routing.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/route_state.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova::engine {
namespace {

constexpr uint32_t kLegacyDevOrderIndex = 8;
constexpr uint8_t kMessageBoxOk = 1;

FormBrowserSeams Seams;

struct SendFormCall {
  std::vector<efi::HiiHandle> handles;
  std::optional<efi::Guid> form_set;
};

efi::FormBrowser2Protocol Interface = {SendForm, BrowserCallback};

bool IsPlainBuffer(const VariableRecord& record) {
  return (record.flags & (VariableRecord::kEfiVarStore | VariableRecord::kNameValueVarStore)) == 0;
}

// Which variable a driver means: by GUID and name the one of its own package list, else the last of that name;
// without a GUID the variable of the running call.
struct Choice {
  Status status;
  std::optional<uint32_t> index;  // nothing chosen, and nothing to do
};

Choice ChooseVariable(std::span<const VariableRecord> variables, const efi::Guid* guid, const efi::Char16* name) {
  const auto context = CurrentCallbackContext();
  if (guid == nullptr) {
    const uint32_t index = context ? context->variable_index : 0;
    if (index >= variables.size()) return {Status::kSuccess, std::nullopt};
    return {Status::kSuccess, index};
  }
  if (name == nullptr) return {Status::kNotFound, std::nullopt};
  const std::u16string_view wanted(name);
  std::optional<uint32_t> last;
  for (uint32_t i = 0; i < variables.size(); ++i) {
    const VariableRecord& record = variables[i];
    if (record.vendor_guid != *guid || !IsPlainBuffer(record) || record.name != wanted) continue;
    if (context && record.hii_handle == context->hii_handle) return {Status::kSuccess, i};
    last = i;
  }
  if (!last) return {Status::kNotFound, std::nullopt};
  return {Status::kSuccess, last};
}

Status Retrieve(const VariableRecord& record, ByteView value, std::u16string_view header, uint64_t* size,
                efi::Char16* results) {
  auto response = ExtractVariableConfig(record, value, header);
  if (!response) return response.status();
  // The answer is what follows the header and its '&'.
  const std::u16string_view whole = *response;
  const std::u16string_view answer = whole.substr(std::min(whole.size(), header.size() + 1));
  const uint64_t needed = (answer.size() + 1) * sizeof(char16_t);
  const uint64_t given = *size;
  *size = needed;
  if (given < needed) return Status::kBufferTooSmall;
  std::memcpy(results, answer.data(), answer.size() * sizeof(char16_t));
  results[answer.size()] = u'\0';
  return Status::kSuccess;
}

Status Store(uint32_t index, const VariableRecord& record, std::u16string_view results) {
  if ((record.flags & VariableRecord::kNameValueVarStore) != 0) return Status::kUnsupported;
  const auto blocks = ParseConfigBlocks(results);
  if (!blocks) return Status::kInvalidParameter;
  if (index == kLegacyDevOrderIndex && Seams.reselect_legacy_group && !Seams.reselect_legacy_group()) {
    return Status::kNotFound;
  }
  // A driver may change part of a variable; each block lands at its own offset, and only inside the variable.
  Status status = Status::kSuccess;
  for (const ConfigBlock& block : *blocks) {
    if (block.offset >= record.size) continue;
    const size_t length = std::min<size_t>(block.value.size(), record.size - block.offset);
    const Status written = Seams.cache_set(index, block.offset, ByteView(block.value).first(length));
    if (IsError(written) && IsOk(status)) status = written;
  }
  return status;
}

}  // namespace

const FormBrowserSeams& GetFormBrowserSeams() { return Seams; }
void SetFormBrowserSeams(const FormBrowserSeams& seams) { Seams = seams; }

efi::FormBrowser2Protocol* GetFormBrowser2() { return &Interface; }

void RemovePriorFormBrowser() {
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return;
  uint64_t size = 0;
  if (boot_services->locate_handle(efi::LocateSearchType::kByProtocol, &efi::FormBrowser2Protocol::kGuid, nullptr,
                                   &size, nullptr) != Status::kBufferTooSmall) {
    return;
  }
  std::vector<efi::Handle> handles(size / sizeof(efi::Handle) + 1);
  if (IsError(boot_services->locate_handle(efi::LocateSearchType::kByProtocol, &efi::FormBrowser2Protocol::kGuid,
                                           nullptr, &size, handles.data()))) {
    return;
  }
  auto* prior = LocateProtocol<efi::FormBrowser2Protocol>();
  if (prior != nullptr) (void)UninstallProtocol(handles.front(), prior);
}

Status EFIAPI SendForm(const efi::FormBrowser2Protocol*, efi::HiiHandle* handles, uint64_t handle_count,
                       const efi::Guid* formset_guid, efi::FormId, const efi::ScreenDescriptor*,
                       efi::BrowserActionRequest*) {
  if (Seams.session_active && Seams.session_active()) {
    if (Seams.message_box) {
      Seams.message_box(u"SendForm Unsupported", u"SendForm cannot be called while setup is running.", kMessageBoxOk);
    }
    return Status::kUnsupported;
  }
  const auto clean_up = [] {
    if (Seams.discard_pending_form_updates) Seams.discard_pending_form_updates();
    if (Seams.free_nvram_snapshot) Seams.free_nvram_snapshot();
  };
  if (handles == nullptr || handle_count == 0) {
    clean_up();
    return Status::kInvalidParameter;
  }
  if (Seams.init_post_screen) Seams.init_post_screen();

  SendFormCall call;
  if (formset_guid != nullptr) call.form_set = *formset_guid;
  for (uint64_t i = 0; i < handle_count; ++i) {
    if (Seams.has_form_set && Seams.has_form_set(handles[i])) call.handles.push_back(handles[i]);
  }
  Status status = Status::kNotFound;
  if (!call.handles.empty()) {
    // The parser takes its package lists, and the form set to open, from the call while it runs.
    FormBrowserSession& session = GetFormBrowserSession();
    session = {true, call.handles, call.form_set};
    if (Seams.ensure_variable_cache) Seams.ensure_variable_cache();
    if (efi::BootServices* boot_services = GetBootServices()) {
      // The session runs at application level whatever level the caller had.
      (void)boot_services->raise_tpl(efi::kTplHighLevel);
      boot_services->restore_tpl(efi::kTplApplication);
    }
    if (Seams.update_title_strings) Seams.update_title_strings();
    if (const efi::SystemTable* system = GetSystemTable(); system && system->con_in) {
      (void)system->con_in->reset(system->con_in, false);
    }
    const bool enter_setup = Seams.save_enter_setup_request ? Seams.save_enter_setup_request() : false;
    status = Seams.run_graphical_setup ? Seams.run_graphical_setup() : Status::kNotReady;
    if (Seams.restore_enter_setup_request) Seams.restore_enter_setup_request(enter_setup);
    session = {};
  }
  clean_up();
  return status;
}

Status EFIAPI BrowserCallback(const efi::FormBrowser2Protocol*, uint64_t* results_data_size, efi::Char16* results_data,
                              bool retrieve_data, const efi::Guid* variable_guid, const efi::Char16* variable_name) {
  if (!IsDriverCallbackActive() && !IsDriverRouteActive()) return Status::kUnsupported;
  if (results_data_size == nullptr || (*results_data_size != 0 && results_data == nullptr)) {
    return Status::kInvalidParameter;
  }
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || tables->variables().empty()) return Status::kNotFound;
  const auto variables = tables->variables();
  const Choice choice = ChooseVariable(variables, variable_guid, variable_name);
  if (!choice.index) return choice.status;
  const uint32_t index = *choice.index;
  const VariableRecord& record = variables[index];
  if ((record.flags & VariableRecord::kEfiVarStore) != 0) return Status::kInvalidParameter;

  if (Seams.cache_copy == nullptr) return Status::kSuccess;
  std::optional<Bytes> value = Seams.cache_copy(index);
  if (!value) return Status::kSuccess;
  value->resize(record.size, 0);
  auto header = GetVariableConfigHeader(record);
  if (!header) return header.status();

  if (retrieve_data) return Retrieve(record, *value, *header, results_data_size, results_data);
  if (Seams.cache_set == nullptr) return Status::kSuccess;
  const size_t characters = *results_data_size / sizeof(char16_t);
  std::u16string_view results(results_data, characters);
  results = results.substr(0, results.find(u'\0'));
  return Store(index, record, results);
}

Result<std::u16string> ExtractVariableConfig(const VariableRecord& record, ByteView block, std::u16string_view header) {
  if ((record.flags & VariableRecord::kNameValueVarStore) != 0) return Status::kUnsupported;
  std::u16string request(header);
  AppendOffsetWidth(request, 0, record.size);
  KOVA_TRY(LocateHiiProtocols());
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  if (routing == nullptr) return Status::kNotFound;
  PoolPtr<efi::Char16> response;
  efi::Char16* progress = nullptr;
  KOVA_TRY(routing->block_to_config(routing, request.c_str(), block.data(), std::min<size_t>(record.size, block.size()),
                                    response.Receive(), &progress));
  if (!response) return Status::kNotFound;
  return std::u16string(response.get());
}

}  // namespace kova::engine
