#include "engine/hii/controller_name.h"

#include <vector>

#include "platform/efi/block_io.h"
#include "platform/efi/component_name.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova::engine {
namespace {

template <typename Names>
std::optional<std::u16string> AskFor(efi::Handle agent, efi::Handle controller, efi::Handle child,
                                     const char* language) {
  auto* names = HandleProtocol<Names>(agent);
  if (names == nullptr || names->get_controller_name == nullptr) return std::nullopt;
  efi::Char16* name = nullptr;
  if (IsError(names->get_controller_name(names, controller, child, language, &name)) || name == nullptr) {
    return std::nullopt;
  }
  return std::u16string(name);
}

}  // namespace

std::optional<ControllerName> GetControllerName(efi::Handle controller, efi::Handle child) {
  efi::BootServices* boot_services = GetBootServices();
  if (boot_services == nullptr) return std::nullopt;
  PoolPtr<efi::Guid*> protocols;
  uint64_t protocol_count = 0;
  if (IsError(boot_services->protocols_per_handle(controller, protocols.Receive(), &protocol_count))) {
    return std::nullopt;
  }
  for (uint64_t p = 0; p < protocol_count; ++p) {
    const efi::Guid& protocol = *protocols[p];
    if (protocol == efi::DiskIoProtocol::kGuid) continue;
    PoolPtr<efi::OpenProtocolInformationEntry> opens;
    uint64_t open_count = 0;
    if (IsError(boot_services->open_protocol_information(controller, &protocol, opens.Receive(), &open_count))) {
      continue;
    }
    for (uint64_t i = 0; i < open_count; ++i) {
      const efi::OpenProtocolInformationEntry& open = opens[i];
      const bool by_driver = child == nullptr && open.attributes == efi::kOpenProtocolByDriver;
      const bool by_child =
          child != nullptr && open.attributes == efi::kOpenProtocolByChildController && open.controller_handle == child;
      if (!by_driver && !by_child) continue;
      auto name = AskFor<efi::ComponentName2Protocol>(open.agent_handle, controller, child, "en-US");
      if (!name) name = AskFor<efi::ComponentName2Protocol>(open.agent_handle, controller, child, "en");
      if (!name) name = AskFor<efi::ComponentNameProtocol>(open.agent_handle, controller, child, "eng");
      if (name) return ControllerName{std::move(*name), by_child};
    }
  }
  return std::nullopt;
}

}  // namespace kova::engine
