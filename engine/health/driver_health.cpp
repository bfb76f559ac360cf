#include "engine/health/driver_health.h"

#include <algorithm>
#include <vector>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "platform/efi/component_name.h"
#include "platform/efi/form_browser.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

constexpr efi::StringId kDriverHealthTitle = 123;
constexpr efi::StringId kProceedWithReconnect = 124;
constexpr efi::StringId kProceedWithReboot = 125;
constexpr size_t kMostMessagesShown = 15;
constexpr uint8_t kBoxOk = 1;
constexpr uint8_t kBoxYesNo = 2;
constexpr int kFirstButton = 0;
constexpr uint32_t kManagingOpens = efi::kOpenProtocolByDriver | efi::kOpenProtocolByChildController;

constexpr std::u16string_view kStatusNames[] = {
    u"Healthy", u"Repair Required", u"Configuration Required", u"Failed", u"Reconnect Required", u"Reboot Required",
};

DriverHealthSeams Seams;

struct HealthList {
  std::vector<DriverHealthNode> nodes;
  efi::Handle driver = nullptr;
  efi::DriverHealthProtocol* health = nullptr;
};
HealthList List;

std::vector<efi::Handle> LocateHandleBuffer(efi::LocateSearchType type, const efi::Guid* protocol) {
  std::vector<efi::Handle> handles;
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return handles;
  uint64_t count = 0;
  PoolPtr<efi::Handle> buffer;
  if (IsError(boot_services->locate_handle_buffer(type, protocol, nullptr, &count, buffer.Receive()))) return handles;
  handles.assign(buffer.get(), buffer.get() + count);
  return handles;
}

std::vector<efi::Guid> ProtocolsOn(efi::Handle handle) {
  std::vector<efi::Guid> guids;
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return guids;
  PoolPtr<efi::Guid*> buffer;
  uint64_t count = 0;
  if (IsError(boot_services->protocols_per_handle(handle, buffer.Receive(), &count))) return guids;
  for (uint64_t i = 0; i < count; ++i) guids.push_back(*buffer[i]);
  return guids;
}

std::vector<efi::OpenProtocolInformationEntry> OpensOf(efi::Handle handle, const efi::Guid& protocol) {
  std::vector<efi::OpenProtocolInformationEntry> entries;
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return entries;
  PoolPtr<efi::OpenProtocolInformationEntry> buffer;
  uint64_t count = 0;
  if (IsError(boot_services->open_protocol_information(handle, &protocol, buffer.Receive(), &count))) return entries;
  entries.assign(buffer.get(), buffer.get() + count);
  return entries;
}

// The n-th handle with Driver Health, and its interface.
std::optional<std::pair<efi::Handle, efi::DriverHealthProtocol*>> NthHealthDriver(size_t n) {
  size_t seen = 0;
  for (efi::Handle handle : LocateHandles<efi::DriverHealthProtocol>()) {
    auto* health = HandleProtocol<efi::DriverHealthProtocol>(handle);
    if (health == nullptr) continue;
    if (seen++ == n) return std::pair{handle, health};
  }
  return std::nullopt;
}

// The first language of a component-name list, up to its ';'.
std::string FirstLanguage(const char* languages) {
  if (languages == nullptr) return {};
  const std::string_view all(languages);
  return std::string(all.substr(0, all.find(';')));
}

std::u16string OwnString(efi::StringId id) { return FetchHiiString(kOwnPackageList, id).value_or(u""); }

std::optional<int> Ask(efi::StringId text, uint8_t type) {
  if (Seams.message_box == nullptr) return std::nullopt;
  return Seams.message_box(OwnString(kDriverHealthTitle), OwnString(text), type);
}

// A status read through the remembered driver, with its messages and form; the list is pool memory of the driver.
struct HealthAnswer {
  Status status = Status::kNotFound;
  efi::DriverHealthStatus health = efi::DriverHealthStatus::kHealthy;
  PoolPtr<efi::DriverHealthHiiMessage> messages;
  efi::HiiHandle form = nullptr;
};

HealthAnswer AskHealth(const DriverHealthNode& node) {
  HealthAnswer answer;
  if (List.health == nullptr) return answer;
  answer.status = List.health->get_health_status(List.health, node.controller, node.child, &answer.health,
                                                 answer.messages.Receive(), &answer.form);
  return answer;
}

bool ManagesThrough(efi::Handle handle, efi::Handle controller, std::vector<efi::Handle>& seen) {
  if (std::find(seen.begin(), seen.end(), handle) != seen.end()) return false;
  seen.push_back(handle);
  for (const efi::Guid& protocol : ProtocolsOn(handle)) {
    for (const auto& open : OpensOf(handle, protocol)) {
      if ((open.attributes & kManagingOpens) == 0) continue;
      if (open.agent_handle == controller || open.controller_handle == controller) return true;
      if (ManagesThrough(open.agent_handle, controller, seen)) return true;
    }
  }
  return false;
}

// Leads the entry into the driver's form: the first page of that package list becomes its destination.
void LeadIntoForm(ControlRecord& record, efi::HiiHandle form) {
  EngineTables* tables = GetEngineTables();
  TableSet* merged = tables ? tables->merged_tables() : nullptr;
  if (merged == nullptr) return;
  const auto form_value = reinterpret_cast<HiiHandleValue>(form);
  for (size_t i = 0; i < merged->pages.size(); ++i) {
    PageRecord& page = merged->pages[i];
    if (page.hii_handle != form_value) continue;
    record.destination_page_id = static_cast<uint16_t>(i);
    page.flags &= ~PageRecord::kNotATab;
    page.parent_page_id = record.page_id;
    return;
  }
}

}  // namespace

const DriverHealthSeams& GetDriverHealthSeams() { return Seams; }
void SetDriverHealthSeams(const DriverHealthSeams& seams) { Seams = seams; }

std::u16string_view DriverHealthStatusName(efi::DriverHealthStatus status) {
  const auto index = static_cast<size_t>(status);
  return index < std::size(kStatusNames) ? kStatusNames[index] : kStatusNames[3];
}

std::optional<std::u16string> GetDriverHealthText(size_t n) {
  const auto driver = NthHealthDriver(n);
  if (!driver) return std::nullopt;
  const auto [handle, health] = *driver;
  efi::DriverHealthStatus status{};
  const bool has_status = IsOk(health->get_health_status(health, nullptr, nullptr, &status, nullptr, nullptr));
  const auto with_status = [&](std::u16string_view name) -> std::u16string {
    if (!has_status) return std::u16string(name);
    return Sprintf(u"%s     %s", name, DriverHealthStatusName(status));
  };
  if (auto* names = HandleProtocol<efi::ComponentName2Protocol>(handle)) {
    const std::string language = FirstLanguage(names->supported_languages);
    efi::Char16* name = nullptr;
    if (IsOk(names->get_driver_name(names, language.c_str(), &name)) && name != nullptr) return with_status(name);
  }
  const auto* path_protocol = HandleProtocol<efi::DevicePathProtocol>(handle);
  const auto path = path_protocol ? DevicePath::FromFirmware(path_protocol) : std::nullopt;
  if (!path) return Sprintf(u"Driver At Handle %x", reinterpret_cast<uint64_t>(handle));
  std::optional<std::u16string> text;
  if (Seams.device_path_short_text) text = Seams.device_path_short_text(*path);
  return with_status(text.value_or(Sprintf(u"Driver At Handle %x", reinterpret_cast<uint64_t>(handle))));
}

std::span<DriverHealthNode> DriverHealthList() { return List.nodes; }

void FreeDriverHealthList() {
  List.nodes.clear();
  List.nodes.shrink_to_fit();
}

uint16_t BuildDriverHealthList(size_t n) {
  const auto driver = NthHealthDriver(n);
  if (!driver) return 0;
  List.driver = driver->first;
  List.health = driver->second;
  const auto handles = LocateHandleBuffer(efi::LocateSearchType::kAllHandles, nullptr);
  uint16_t appended = 0;
  const auto append = [&](efi::Handle controller, efi::Handle child) {
    efi::DriverHealthStatus status{};
    if (IsError(List.health->get_health_status(List.health, controller, child, &status, nullptr, nullptr))) return;
    List.nodes.push_back({controller, child, status});
    ++appended;
  };
  for (efi::Handle controller : handles) {
    append(controller, nullptr);
    for (efi::Handle child : handles) append(controller, child);
  }
  return appended;
}

Status UpdateDriverHealthCount(size_t n) {
  FreeDriverHealthList();
  const uint64_t count = BuildDriverHealthList(n);
  return WriteVariableAs(kDriverHealthCountName, kDriverHealthCountGuid, efi::kVariableBootServiceAccess, count);
}

std::optional<std::u16string> GetDriverHealthEntryText(DriverHealthNode& node) {
  if (List.health == nullptr) return std::nullopt;
  efi::DriverHealthStatus status{};
  if (IsError(List.health->get_health_status(List.health, node.controller, node.child, &status, nullptr, nullptr))) {
    return std::nullopt;
  }
  node.status = status;
  std::optional<std::u16string> name;
  if (auto* names = HandleProtocol<efi::ComponentName2Protocol>(List.driver)) {
    const std::string language = FirstLanguage(names->supported_languages);
    efi::Char16* text = nullptr;
    if (IsOk(names->get_controller_name(names, node.controller, node.child, language.c_str(), &text)) && text) {
      name = std::u16string(text);
    }
  }
  if (!name) {
    name = Sprintf(u"Controller %x Child %x", reinterpret_cast<uint64_t>(node.controller),
                   reinterpret_cast<uint64_t>(node.child));
  }
  return Sprintf(u"%s     %s", *name, DriverHealthStatusName(status));
}

void ShowDriverHealthMessages(const efi::DriverHealthHiiMessage* messages) {
  if (messages == nullptr) return;
  std::u16string text;
  for (size_t i = 0; i < kMostMessagesShown && messages[i].hii_handle != nullptr; ++i) {
    if (auto line = FetchHiiString(messages[i].hii_handle, messages[i].string_id)) text += *line + u"\n";
  }
  if (text.empty() || Seams.message_box == nullptr) return;
  (void)Seams.message_box(OwnString(kDriverHealthTitle), text, kBoxOk);
}

void HandleDriverHealthEntry(ControlRecord& record, size_t n) {
  if (n >= List.nodes.size() || Seams.message_box == nullptr || List.health == nullptr) return;
  const DriverHealthNode node = List.nodes[n];
  using S = efi::DriverHealthStatus;
  switch (node.status) {
    case S::kHealthy:
    case S::kFailed: {
      const HealthAnswer answer = AskHealth(node);
      if (IsOk(answer.status)) ShowDriverHealthMessages(answer.messages.get());
      return;
    }
    case S::kRepairRequired:
    case S::kConfigurationRequired: {
      HealthAnswer answer;
      if (node.status == S::kRepairRequired) {
        if (IsError(List.health->repair(List.health, node.controller, node.child, nullptr))) return;
        answer = AskHealth(node);
        if (IsError(answer.status)) return;
        ShowDriverHealthMessages(answer.messages.get());
        // A repair that leaves the controller wanting configuration leads on into its form.
        if (answer.health != S::kConfigurationRequired) return;
      } else {
        answer = AskHealth(node);
        if (IsError(answer.status)) return;
        ShowDriverHealthMessages(answer.messages.get());
      }
      if (answer.form != nullptr) LeadIntoForm(record, answer.form);
      return;
    }
    case S::kReconnectRequired: {
      if (Ask(kProceedWithReconnect, kBoxYesNo) != kFirstButton) return;
      efi::BootServices* boot_services = GetBootServices();
      (void)boot_services->disconnect_controller(node.controller, nullptr, nullptr);
      (void)boot_services->connect_controller(node.controller, nullptr, nullptr, true);
      return;
    }
    case S::kRebootRequired: {
      if (Ask(kProceedWithReboot, kBoxYesNo) != kFirstButton) return;
      for (const DriverHealthNode& pending : List.nodes) {
        if (pending.status == S::kRepairRequired) {
          (void)List.health->repair(List.health, pending.controller, pending.child, nullptr);
        }
      }
      FreeDriverHealthList();
      GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
      return;
    }
  }
}

Status RepairDeviceByPath(const efi::DevicePathProtocol* path) {
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr || path == nullptr) return Status::kInvalidParameter;
  auto* remaining = const_cast<efi::DevicePathProtocol*>(path);
  efi::Handle device = nullptr;
  KOVA_TRY(boot_services->locate_device_path(&efi::DevicePathProtocol::kGuid, &remaining, &device));
  if (!ScanDriverHealthHandles(device)) return Status::kUnsupported;
  auto* health = HandleProtocol<efi::DriverHealthProtocol>(device);
  if (health == nullptr) return Status::kUnsupported;
  efi::DriverHealthStatus status{};
  KOVA_TRY(health->get_health_status(health, device, nullptr, &status, nullptr, nullptr));
  if (LocateProtocol<efi::FormBrowser2Protocol>() == nullptr) return Status::kNotFound;
  if (status == efi::DriverHealthStatus::kRepairRequired && IsError(health->repair(health, device, nullptr, nullptr))) {
    return Status::kUnsupported;
  }
  if (IsError(health->get_health_status(health, device, nullptr, &status, nullptr, nullptr)) ||
      status != efi::DriverHealthStatus::kHealthy) {
    return Status::kUnsupported;
  }
  return Status::kSuccess;
}

bool DriverManagesController(efi::Handle handle, efi::Handle controller) {
  std::vector<efi::Handle> seen;
  return ManagesThrough(handle, controller, seen);
}

bool ScanDriverHealthHandles(efi::Handle controller) {
  for (efi::Handle driver : LocateHandles<efi::DriverHealthProtocol>()) {
    for (const efi::Guid& protocol : ProtocolsOn(driver)) {
      for (const auto& open : OpensOf(driver, protocol)) {
        if ((open.attributes & kManagingOpens) == 0) continue;
        if (open.agent_handle == controller || open.controller_handle == controller) return true;
        if (DriverManagesController(open.agent_handle, controller)) return true;
      }
    }
  }
  return false;
}

}  // namespace kova::engine
