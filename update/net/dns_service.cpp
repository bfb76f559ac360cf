#include "update/net/dns_service.h"

#include "kova/build_settings.h"
#include "platform/firmware.h"
#include "update/net/dns_message.h"
#include "update/net/net_random.h"
#include "update/net/net_trace.h"

namespace kova::update {

uint32_t NextNetRandom() {
  static NetRandom16 random;
  efi::Time now{};
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) runtime->get_time(&now, nullptr);
  return random.Next(now);
}

Status LocateServiceHandles(const efi::Guid& binding, uint64_t* count, efi::Handle** handles) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services || !count || !handles) return Status::kInvalidParameter;
  return boot_services->locate_handle_buffer(efi::LocateSearchType::kByProtocol, &binding, nullptr, count, handles);
}

Status DnsSession::Connect(efi::Handle device, const efi::Ip4IpConfigData* configuration) {
  if (!device) return Status::kAborted;
  // A retried lookup replaces the earlier child rather than leaving it open.
  udp_.reset();
  auto udp = UdpSession::Open(device, agent_, endpoints_, configuration);
  NetTraceStatus(udp.status(), "DNSConnect");
  if (!udp) return udp.status();
  udp_ = std::move(*udp);
  return Status::kSuccess;
}

Result<Ipv4Address> DnsSession::Resolve(std::string_view host) {
  if (!udp_) return Status::kNotStarted;
  transaction_id_ = static_cast<uint16_t>(NextNetRandom());
  auto query = BuildDnsQuery(host, transaction_id_);
  NetTraceStatus(query.status(), "DNS query for %.*s", static_cast<int>(host.size()), host.data());
  if (!query) return query.status();
  KOVA_TRY(udp_->Transmit(query->datagram));
  auto reply = udp_->Receive();
  if (!reply) return reply.status();
  // The reply as hexadecimal, as much of it as one trace line holds.
  char hex[2 * 512 + 1];
  size_t used = 0;
  for (size_t i = 0; i < reply->size() && used + 2 < sizeof(hex); ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex[used++] = kDigits[(*reply)[i] >> 4];
    hex[used++] = kDigits[(*reply)[i] & 15];
  }
  hex[used] = 0;
  NetTrace("DNS reply %s\n", hex);
  const auto address = ParseDnsAnswer(*reply, *query);
  if (!address) {
    NetTraceStatus(kDnsNoAnswer, "DNS_CheckAnswer, %u bytes", static_cast<unsigned>(reply->size()));
    return kDnsNoAnswer;
  }
  NetTrace("DNS answer %u.%u.%u.%u\n", (*address)[0], (*address)[1], (*address)[2], (*address)[3]);
  resolved_ = *address;
  return *address;
}

namespace {

Status EFIAPI DnsDeviceHandle(KovaDnsProtocol*, uint64_t* count, efi::Handle** handles) {
  return LocateServiceHandles(efi::Udp4ServiceBinding::kGuid, count, handles);
}

Status EFIAPI DnsInit(KovaDnsProtocol* self, DnsSession** session, const efi::Ipv4Address* station,
                      const efi::Ipv4Address* mask, const efi::Ipv4Address* server) {
  if (!self || !session || !station || !mask || !server) return Status::kInvalidParameter;
  NetEndpoints endpoints{FromEfi(*station), FromEfi(*mask), FromEfi(*server), kDnsPort};
  // The session lives as long as the updater holds it; a new lookup makes a new one and drops the old.
  static std::unique_ptr<DnsSession> current;
  current = std::make_unique<DnsSession>(self->image_handle, endpoints);
  *session = current.get();
  NetTraceStatus(Status::kSuccess, "DNSInit");
  return Status::kSuccess;
}

Status EFIAPI DnsConnect(KovaDnsProtocol*, efi::Handle device, const efi::Ip4IpConfigData* configuration,
                         DnsSession* session) {
  if (!session) return Status::kInvalidParameter;
  return session->Connect(device, configuration);
}

Status Lookup(DnsSession* session, const char* host, efi::Ipv4Address* address) {
  if (!session || !host) return Status::kInvalidParameter;
  const auto resolved = session->Resolve(host);
  if (!resolved) return resolved.status();
  if (address) *address = ToEfi(*resolved);
  return Status::kSuccess;
}

Status EFIAPI DnsGetIpByName(KovaDnsProtocol*, DnsSession* session, const char* host, efi::Ipv4Address* address) {
  return Lookup(session, host, address);
}

Status EFIAPI DnsGetIdxIpByName(KovaDnsProtocol*, DnsSession* session, efi::Ipv4Address* address) {
  return Lookup(session, settings::kIndexHost, address);
}

}  // namespace

KovaDnsProtocol& GetDnsService() {
  static KovaDnsProtocol service = {nullptr,    nullptr,        DnsDeviceHandle,  DnsInit,
                                    DnsConnect, DnsGetIpByName, DnsGetIdxIpByName};
  return service;
}

}  // namespace kova::update
