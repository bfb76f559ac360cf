#include "update/net/udp_session.h"

#include "platform/firmware.h"
#include "update/net/net_trace.h"

namespace kova::update {

Result<std::unique_ptr<UdpSession>> UdpSession::Open(efi::Handle controller, efi::Handle agent,
                                                     const NetEndpoints& endpoints,
                                                     const efi::Ip4IpConfigData* routes) {
  auto session = std::make_unique<UdpSession>();
  auto child = ServiceChild::Open(controller, efi::Udp4ServiceBinding::kGuid, efi::Udp4Protocol::kGuid, agent);
  NetTraceStatus(child.status(), "UDP_OpenChild");
  if (!child) return child.status();
  session->child_ = std::move(*child);
  session->udp_ = session->child_.as<efi::Udp4Protocol>();

  auto transmit_event = CreateFlagEvent(session->transmit_done_);
  auto receive_event = CreateFlagEvent(session->receive_done_);
  if (!transmit_event || !receive_event) return Status::kOutOfResources;
  session->transmit_event_ = std::move(*transmit_event);
  session->receive_event_ = std::move(*receive_event);

  efi::Udp4ConfigData config{};
  config.accept_broadcast = true;
  config.allow_duplicate_port = true;
  config.time_to_live = 64;
  config.endpoints = ToEfi(endpoints);
  Status status = session->udp_->configure(session->udp_, &config);
  NetTraceStatus(status, "UDP_Configure");
  KOVA_TRY(status);
  if (routes != nullptr) {
    status = AddRoutes(session->udp_, *routes);
    NetTraceStatus(status, "DNS_AddRoutes");
    KOVA_TRY(status);
  }
  // The service chose the station port; the datagrams name it as their source.
  efi::Udp4ConfigData chosen{};
  KOVA_TRY(session->udp_->get_mode_data(session->udp_, &chosen, nullptr, nullptr, nullptr));
  const efi::Ipv4Endpoints& ends = chosen.endpoints;
  session->session_ = {ends.station_address, ends.station_port, ends.remote_address, ends.remote_port};
  return session;
}

UdpSession::~UdpSession() {
  if (udp_ != nullptr) {
    udp_->cancel(udp_, nullptr);
    udp_->configure(udp_, nullptr);
  }
}

Status UdpSession::Transmit(ByteView datagram) {
  transmit_data_ = {};
  transmit_data_.udp_session_data = &session_;
  transmit_data_.data_length = static_cast<uint32_t>(datagram.size());
  transmit_data_.fragment_count = 1;
  transmit_data_.fragment_table[0] = {static_cast<uint32_t>(datagram.size()), const_cast<uint8_t*>(datagram.data())};
  transmit_token_ = {{transmit_event_.get(), Status::kNotReady}, {}};
  transmit_token_.packet.tx_data = &transmit_data_;
  transmit_done_.store(false);
  Status status = udp_->transmit(udp_, &transmit_token_);
  if (IsOk(status)) status = WaitForToken(*udp_, transmit_token_, transmit_done_, kNetTimeoutMs);
  NetTraceStatus(status, "UDPTransmit");
  return status;
}

Result<Bytes> UdpSession::Receive() {
  receive_token_ = {{receive_event_.get(), Status::kNotReady}, {}};
  receive_done_.store(false);
  Status status = udp_->receive(udp_, &receive_token_);
  if (IsOk(status)) status = WaitForToken(*udp_, receive_token_, receive_done_, kNetTimeoutMs);
  NetTraceStatus(status, "UDPReceive");
  if (IsError(status)) return status;
  efi::Udp4ReceiveData* data = receive_token_.packet.rx_data;
  if (data == nullptr) return Status::kNoResponse;
  Bytes datagram;
  for (uint32_t i = 0; i < data->fragment_count && i < 1; ++i) {
    const auto& fragment = data->fragment_table[i];
    const auto* bytes = static_cast<const uint8_t*>(fragment.fragment_buffer);
    datagram.insert(datagram.end(), bytes, bytes + fragment.fragment_length);
  }
  GetBootServices()->signal_event(data->recycle_signal);
  return datagram;
}

}  // namespace kova::update
