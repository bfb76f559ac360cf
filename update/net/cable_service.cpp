// The DHCP link: a lease from the firmware's DHCP4 client, handed on as an address, a mask and one default route.

#include <atomic>

#include "platform/efi/network/dhcp4.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "update/net/dns_service.h"
#include "update/net/net_services.h"
#include "update/net/net_trace.h"
#include "update/net/net_wait.h"

namespace kova::update {
namespace {

constexpr uint64_t kLeaseTimeoutMs = 10'000;
constexpr uint64_t kLeasePollMs = 50;

// Parameter Request List: subnet mask, router, domain name server.
struct [[gnu::packed]] ParameterRequest {
  uint8_t op_code = 55;
  uint8_t length = 3;
  uint8_t codes[3] = {1, 3, 6};
};

Status FillResult(const efi::Dhcp4ModeData& mode, efi::Ip4IpConfigData* configuration) {
  auto route = PoolBuffer::Allocate(sizeof(efi::Ip4RouteTable));
  if (!route) return Status::kOutOfResources;
  auto* table = reinterpret_cast<efi::Ip4RouteTable*>(route->data());
  *table = {};
  table->gateway_address = mode.router_address;
  configuration->station_address = mode.client_address;
  configuration->subnet_mask = mode.subnet_mask;
  configuration->route_table_size = 1;
  configuration->route_table = static_cast<efi::Ip4RouteTable*>(route->Release());
  return Status::kSuccess;
}

Status ObtainLease(efi::Dhcp4Protocol* dhcp, efi::Ip4IpConfigData* configuration) {
  efi::Dhcp4ModeData mode{};
  Status status = dhcp->get_mode_data(dhcp, &mode);
  NetTraceStatus(status, "DHCP4 GetModeData, state %u", static_cast<unsigned>(mode.state));
  KOVA_TRY(status);
  if (mode.state == efi::Dhcp4State::kBound) return FillResult(mode, configuration);

  ParameterRequest request;
  efi::Dhcp4PacketOption* options[] = {reinterpret_cast<efi::Dhcp4PacketOption*>(&request)};
  efi::Dhcp4ConfigData config = mode.config_data;
  config.option_count = 1;
  config.option_list = options;
  status = dhcp->configure(dhcp, &config);
  NetTraceStatus(status, "DHCP4 Configure");
  KOVA_TRY(status);

  std::atomic<bool> done{false};
  auto event = CreateFlagEvent(done);
  if (!event) return event.status();
  status = dhcp->start(dhcp, event->get());
  NetTraceStatus(status, "DHCP4 Start");
  if (IsError(status) && status != Status::kAlreadyStarted) return status;

  auto deadline = Deadline::After(kLeaseTimeoutMs);
  if (!deadline) return deadline.status();
  // The DHCP4 driver works in its timer callbacks while this waits.
  while (!done.load(std::memory_order_acquire)) {
    if (deadline->Passed()) {
      // Stopped, so that the next attempt can configure the child again.
      dhcp->stop(dhcp);
      NetTraceStatus(Status::kTimeout, "Cable_Init");
      return Status::kTimeout;
    }
    GetBootServices()->stall(kLeasePollMs * 1000);
  }
  status = dhcp->get_mode_data(dhcp, &mode);
  KOVA_TRY(status);
  if (mode.state != efi::Dhcp4State::kBound) {
    dhcp->stop(dhcp);
    NetTraceStatus(Status::kNoMapping, "Cable_Init: no lease, state %u", static_cast<unsigned>(mode.state));
    return Status::kNoMapping;
  }
  return FillResult(mode, configuration);
}

Status EFIAPI CableDeviceHandle(KovaCableProtocol*, uint64_t* count, efi::Handle** handles) {
  return LocateServiceHandles(efi::Dhcp4ServiceBinding::kGuid, count, handles);
}

Status EFIAPI CableInit(KovaCableProtocol* self, efi::Handle controller, efi::Ip4IpConfigData* configuration) {
  if (!self || !controller || !configuration) return Status::kInvalidParameter;
  auto child =
      ServiceChild::Open(controller, efi::Dhcp4ServiceBinding::kGuid, efi::Dhcp4Protocol::kGuid, self->image_handle);
  NetTraceStatus(child.status(), "DHCP4 child");
  if (!child) return child.status();
  // The lease outlives the child: the DHCP4 service keeps it for the controller.
  const Status status = ObtainLease(child->as<efi::Dhcp4Protocol>(), configuration);
  NetTraceStatus(status, "Cable_Init");
  return status;
}

Status EFIAPI CableStop(KovaCableProtocol*) { return Status::kSuccess; }

}  // namespace

KovaCableProtocol& GetCableService() {
  static KovaCableProtocol service = {nullptr, CableDeviceHandle, CableInit, CableStop};
  return service;
}

}  // namespace kova::update
