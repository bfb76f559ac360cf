#include "update/net/pppoe_service.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/wide_text.h"
#include "kova/build_settings.h"
#include "platform/efi/network/ip4.h"
#include "platform/efi/network/pppoe_data.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "update/net/dns_service.h"
#include "update/net/http_service.h"
#include "update/net/net_trace.h"
#include "update/net/udp_session.h"

namespace kova::update {
namespace {

constexpr uint64_t kTickMs = 500;
constexpr uint64_t kDiscoveryLimitMs = 10'000;  // the client gives up after six frames; this only backs it up
constexpr uint64_t kSessionLimitMs = 75'000;
constexpr uint64_t kIpSettleMs = 1'000;
constexpr size_t kEthernetHeader = 14;

// One frame on its way out; it frees itself when MNP is done with it.
// A PAP request's frame carries the password: it is overwritten once sent or dropped.
struct OutgoingFrame {
  ~OutgoingFrame() { SecureZero(frame.data(), frame.size()); }
  Bytes frame;
  efi::ManagedNetworkTransmitData data{};
  efi::ManagedNetworkCompletionToken token{};
  ScopedEvent event;
};

void EFIAPI OnTransmitted(efi::Event, void* context) {
  std::unique_ptr<OutgoingFrame> done(static_cast<OutgoingFrame*>(context));
}

efi::KovaPppoeData* PublishedRecord = nullptr;

std::optional<std::string> Credential(const char* text) {
  const size_t length = strnlen(text, PppoeConfigRecord::kTextSize);
  if (length > kPppMaxCredential) return std::nullopt;
  return std::string(text, length);
}

}  // namespace

uint32_t PppoeService::ClockRandom::Next() { return NextNetRandom(); }

Result<std::unique_ptr<PppoeService>> PppoeService::Create(efi::Handle controller, efi::Handle agent,
                                                           const PppoeConfigRecord& configuration) {
  const auto account = Credential(configuration.login_name);
  auto password = Credential(configuration.login_password);
  // Every copy of the password but the link's is overwritten on the way out, whatever the way.
  struct Wiped {
    std::optional<std::string>& text;
    ~Wiped() {
      if (text) WipeString(*text);
    }
  } wiped_password{password};
  if (!account || !password) return Status::kInvalidParameter;

  auto service = std::make_unique<PppoeService>();
  KOVA_TRY(service->OpenReceiver(service->discovery_, controller, agent, kEtherTypeDiscovery));
  KOVA_TRY(service->OpenReceiver(service->session_, controller, agent, kEtherTypeSession));
  // Held open, as the stack above MNP expects a user of the link to be there.
  auto ip4 = ServiceChild::Open(controller, efi::Ip4ServiceBinding::kGuid, efi::Ip4Protocol::kGuid, agent);
  NetTraceStatus(ip4.status(), "PPPOE IP4 child");
  if (ip4) service->ip4_ = std::move(*ip4);

  efi::ManagedNetworkConfigData mnp_config{};
  Status status = service->discovery_.mnp->get_mode_data(service->discovery_.mnp, &mnp_config, &service->snp_);
  NetTraceStatus(status, "MNP GetModeData");
  KOVA_TRY(status);
  if (service->snp_.media_header_size != kEthernetHeader) return Status::kUnsupported;

  PppoeSettings settings;
  std::copy(service->snp_.current_address.addr, service->snp_.current_address.addr + 6, settings.station.begin());
  settings.service_name = settings::kPppoeService;
  settings.credentials.account = *account;
  settings.credentials.password = *password;
  service->client_ = std::make_unique<PppoeClient>(settings, service->random_);
  WipeString(settings.credentials.password);

  auto timer = TimerEvent::Create(OnTick, service.get());
  if (!timer) return timer.status();
  service->timer_ = std::move(*timer);
  KOVA_TRY(service->timer_.SetPeriodicMilliseconds(kTickMs));
  NetTraceStatus(Status::kSuccess, "PPPOEInit");
  return service;
}

PppoeService::~PppoeService() { Stop(); }

Status PppoeService::OpenReceiver(Receiver& receiver, efi::Handle controller, efi::Handle agent, uint16_t ether_type) {
  auto child = ServiceChild::Open(controller, efi::ManagedNetworkServiceBinding::kGuid,
                                  efi::ManagedNetworkProtocol::kGuid, agent);
  NetTraceStatus(child.status(), "MNP child for %04x", ether_type);
  if (!child) return child.status();
  receiver.owner = this;
  receiver.child = std::move(*child);
  receiver.mnp = receiver.child.as<efi::ManagedNetworkProtocol>();
  efi::ManagedNetworkConfigData config{};
  config.protocol_type_filter = ether_type;
  config.enable_unicast_receive = true;
  config.enable_broadcast_receive = true;
  config.flush_queues_on_reset = true;
  const Status status = receiver.mnp->configure(receiver.mnp, &config);
  NetTraceStatus(status, "PPPOE_SetEtherType %04x", ether_type);
  KOVA_TRY(status);
  auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnReceived, &receiver);
  if (!event) return event.status();
  receiver.event = std::move(*event);
  return Status::kSuccess;
}

Status PppoeService::Post(Receiver& receiver) {
  if (receiver.posted || !receiver.mnp) return Status::kSuccess;
  receiver.token = {receiver.event.get(), Status::kNotReady, {}};
  const Status status = receiver.mnp->receive(receiver.mnp, &receiver.token);
  receiver.posted = IsOk(status);
  return status;
}

void EFIAPI PppoeService::OnTick(efi::Event, void* context) {
  auto* service = static_cast<PppoeService*>(context);
  service->client_->Tick();
  service->SendFrames();
}

void EFIAPI PppoeService::OnReceived(efi::Event, void* context) {
  auto* receiver = static_cast<Receiver*>(context);
  receiver->owner->Handle(*receiver);
}

void PppoeService::Handle(Receiver& receiver) {
  receiver.posted = false;
  const Status status = receiver.token.status;
  efi::ManagedNetworkReceiveData* data = receiver.token.packet.rx_data;
  if (IsOk(status) && data != nullptr) {
    if (data->header_length == kEthernetHeader && data->media_header && data->packet_data) {
      Bytes frame(kEthernetHeader + data->data_length);
      std::memcpy(frame.data(), data->media_header, kEthernetHeader);
      std::memcpy(frame.data() + kEthernetHeader, data->packet_data, data->data_length);
      client_->Receive(frame);
    }
  }
  // The buffer always goes back, and one failed receive must not end reception for good.
  if (data != nullptr && data->recycle_event) GetBootServices()->signal_event(data->recycle_event);
  SendFrames();
  if (status != Status::kAborted) Post(receiver);
}

void PppoeService::SendFrames() {
  for (Bytes& bytes : client_->TakeFrames()) {
    const bool discovery = bytes.size() > 13 && (bytes[12] << 8 | bytes[13]) == kEtherTypeDiscovery;
    efi::ManagedNetworkProtocol* mnp = discovery ? discovery_.mnp : session_.mnp;
    auto outgoing = std::make_unique<OutgoingFrame>();
    outgoing->frame = std::move(bytes);
    auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnTransmitted, outgoing.get());
    if (!event || !mnp) continue;
    outgoing->event = std::move(*event);
    outgoing->data.header_length = static_cast<uint16_t>(snp_.media_header_size);
    outgoing->data.data_length = static_cast<uint32_t>(outgoing->frame.size() - snp_.media_header_size);
    outgoing->data.fragment_count = 1;
    outgoing->data.fragment_table[0] = {static_cast<uint32_t>(outgoing->frame.size()), outgoing->frame.data()};
    outgoing->token = {outgoing->event.get(), Status::kNotReady, {}};
    outgoing->token.packet.tx_data = &outgoing->data;
    // Once sent, the frame belongs to OnTransmitted, which frees it.
    if (IsOk(mnp->transmit(mnp, &outgoing->token))) (void)outgoing.release();
  }
}

Status PppoeService::Discovery() {
  {
    const TplGuard guard(efi::kTplCallback);
    client_->StartDiscovery();
    SendFrames();
  }
  const Status posted = Post(discovery_);
  Post(session_);
  if (IsError(posted)) return posted;
  auto deadline = Deadline::After(kDiscoveryLimitMs);
  if (!deadline) return deadline.status();
  while (true) {
    PppoeStage stage;
    PppoeResult result;
    {
      const TplGuard guard(efi::kTplCallback);
      stage = client_->stage();
      result = client_->result();
    }
    if (stage == PppoeStage::kSession) break;
    if (result != PppoeResult::kNone || deadline->Passed()) {
      NetTraceStatus(Status::kUnsupported, "Discovery");
      return Status::kUnsupported;
    }
    discovery_.mnp->poll(discovery_.mnp);
  }
  NetTraceStatus(Status::kSuccess, "Discovery, session %04x", client_->session_id());
  return Status::kSuccess;
}

Status PppoeService::Session(efi::Ipv4Address& local_address, efi::Ipv4Address& dns_address) {
  {
    // Only a session that discovery reached can be brought up; a failed or ended one is not retried here.
    const TplGuard guard(efi::kTplCallback);
    if (client_->stage() != PppoeStage::kSession) return Status::kNotReady;
  }
  auto deadline = Deadline::After(kSessionLimitMs);
  if (!deadline) return deadline.status();
  PppoeResult result = PppoeResult::kNone;
  while (true) {
    bool up;
    PppoeStage stage;
    {
      const TplGuard guard(efi::kTplCallback);
      stage = client_->stage();
      up = client_->up();
      result = client_->result();
    }
    if (stage != PppoeStage::kSession && result == PppoeResult::kNone) return Status::kNotReady;
    if (up) break;
    if (result != PppoeResult::kNone || deadline->Passed()) {
      // Whatever failed, the concentrator learns that the session is over.
      const TplGuard guard(efi::kTplCallback);
      client_->Terminate();
      SendFrames();
      const bool credentials = result == PppoeResult::kPapFailed || result == PppoeResult::kChapFailed;
      const Status status = credentials ? Status::kInvalidParameter : Status::kUnsupported;
      NetTraceStatus(status, "Session, result %u", static_cast<unsigned>(result));
      return status;
    }
    session_.mnp->poll(session_.mnp);
  }
  // The concentrator brings its side of IP up a moment after IPCP opened, and drops IP until then; the frames of
  // the link go on meanwhile.
  if (auto settled = Deadline::After(kIpSettleMs)) {
    while (!settled->Passed()) session_.mnp->poll(session_.mnp);
  }

  const TplGuard guard(efi::kTplCallback);
  const PppLink& link = client_->link();
  local_address = ToEfi(link.local_address());
  Ipv4Address dns = link.primary_dns();
  if (dns == kAnyAddress) dns = link.secondary_dns();
  if (dns == kAnyAddress) {
    std::u16string resolver;
    for (const char* c = settings::kResolver; *c; ++c) resolver.push_back(static_cast<char16_t>(*c));
    dns = ParseIpv4(resolver).value_or(kAnyAddress);
  }
  dns_address = ToEfi(dns);
  NetTrace("IPCP: %u.%u.%u.%u, DNS %u.%u.%u.%u\n", local_address.addr[0], local_address.addr[1], local_address.addr[2],
           local_address.addr[3], dns[0], dns[1], dns[2], dns[3]);
  Publish(true);
  return PublishedRecord ? Status::kSuccess : Status::kOutOfResources;
}

void PppoeService::Publish(bool connected) {
  if (!PublishedRecord) {
    if (!connected) return;
    static efi::KovaPppoeData record{};
    efi::Handle image = GetImageHandle();
    const Status installed = InstallProtocol(&image, &record);
    NetTraceStatus(installed, "Init_MnpConfig");
    if (IsError(installed)) return;
    PublishedRecord = &record;
  }
  efi::KovaPppoeData& record = *PublishedRecord;
  record.connected = 0;
  std::copy(client_->station().begin(), client_->station().end(), record.client_mac);
  std::copy(client_->server().begin(), client_->server().end(), record.server_mac);
  record.reserved = 0;
  record.ether_type = efi::KovaPppoeData::kEtherTypeSession;
  record.version_and_type = 0x11;
  record.code = 0;
  const uint16_t session = client_->session_id();
  record.session_id = static_cast<uint16_t>(session >> 8 | session << 8);
  record.ppp_protocol = efi::KovaPppoeData::kPppIp;
  record.connected = connected ? 1 : 0;
}

Status PppoeService::Stop() {
  if (!client_) return Status::kSuccess;
  if (PublishedRecord) PublishedRecord->connected = 0;
  {
    const TplGuard guard(efi::kTplCallback);
    client_->Terminate();
    SendFrames();
  }
  timer_.Cancel();
  timer_.Close();
  for (Receiver* receiver : {&discovery_, &session_}) {
    if (receiver->mnp && receiver->posted) receiver->mnp->cancel(receiver->mnp, &receiver->token);
    receiver->posted = false;
  }
  NetTraceStatus(Status::kSuccess, "PPPOE_Stop");
  return Status::kSuccess;
}

namespace {

Status EFIAPI PppoeDeviceHandle(KovaPppoeProtocol*, uint64_t* count, efi::Handle** handles) {
  return LocateServiceHandles(efi::ManagedNetworkServiceBinding::kGuid, count, handles);
}

Status EFIAPI PppoeInit(KovaPppoeProtocol* self, efi::Handle controller, PppoeService** out,
                        const PppoeConfigRecord* configuration) {
  if (!controller) return Status::kAborted;
  if (!self || !out || !configuration) return Status::kInvalidParameter;
  static std::unique_ptr<PppoeService> current;
  current.reset();
  auto service = PppoeService::Create(controller, self->image_handle, *configuration);
  if (!service) return service.status();
  current = std::move(*service);
  *out = current.get();
  return Status::kSuccess;
}

Status EFIAPI PppoeDiscovery(KovaPppoeProtocol*, PppoeService* service) {
  return service ? service->Discovery() : Status::kInvalidParameter;
}

Status EFIAPI PppoeSession(KovaPppoeProtocol*, PppoeService* service, efi::Ipv4Address* local, efi::Ipv4Address* dns) {
  if (!service || !local || !dns) return Status::kInvalidParameter;
  return service->Session(*local, *dns);
}

Status EFIAPI PppoeStop(KovaPppoeProtocol*, PppoeService* service) {
  return service ? service->Stop() : Status::kInvalidParameter;
}

}  // namespace

KovaPppoeProtocol& GetPppoeService() {
  static KovaPppoeProtocol service = {nullptr,        nullptr,      PppoeDeviceHandle, PppoeInit,
                                      PppoeDiscovery, PppoeSession, PppoeStop};
  return service;
}

}  // namespace kova::update
