#include "update/net/tcp_connection.h"

#include <algorithm>
#include <cstdint>

#include "update/net/net_trace.h"

namespace kova::update {

Result<std::unique_ptr<TcpConnection>> TcpConnection::Connect(efi::Handle controller, efi::Handle agent,
                                                              const NetEndpoints& endpoints,
                                                              const efi::Ip4IpConfigData* routes) {
  auto connection = std::make_unique<TcpConnection>();
  auto child = ServiceChild::Open(controller, efi::Tcp4ServiceBinding::kGuid, efi::Tcp4Protocol::kGuid, agent);
  NetTraceStatus(child.status(), "TCP_OpenChild");
  if (!child) return child.status();
  connection->child_ = std::move(*child);
  connection->tcp_ = connection->child_.as<efi::Tcp4Protocol>();

  auto connect_event = CreateFlagEvent(connection->connect_done_);
  auto transmit_event = CreateFlagEvent(connection->transmit_done_);
  auto receive_event = CreateFlagEvent(connection->receive_done_);
  auto close_event = CreateFlagEvent(connection->close_done_);
  auto buffer = PoolBuffer::Allocate(kTcpReceiveBuffer);
  if (!connect_event || !transmit_event || !receive_event || !close_event || !buffer) {
    NetTraceStatus(Status::kOutOfResources, "TCP_InitializeInstanceData");
    return Status::kOutOfResources;
  }
  connection->connect_event_ = std::move(*connect_event);
  connection->transmit_event_ = std::move(*transmit_event);
  connection->receive_event_ = std::move(*receive_event);
  connection->close_event_ = std::move(*close_event);
  connection->receive_buffer_ = std::move(*buffer);

  efi::Tcp4Option& option = connection->option_;
  option.receive_buffer_size = 0xFFFF;
  option.send_buffer_size = 0xFFFF;
  option.max_syn_back_log = 5;
  option.connection_timeout = 15;
  option.data_retries = 12;
  option.fin_timeout = 2;
  option.time_wait_timeout = 1;
  option.keep_alive_probes = 6;
  option.keep_alive_time = 7200;
  option.keep_alive_interval = 30;
  option.enable_nagle = true;
  efi::Tcp4ConfigData& config = connection->config_;
  config.time_to_live = 128;
  config.access_point.endpoints = ToEfi(endpoints);
  config.access_point.active_flag = true;
  config.control_option = &connection->option_;
  efi::Tcp4Protocol* tcp = connection->tcp_;
  Status status = tcp->configure(tcp, &config);
  NetTraceStatus(status, "TCP_Configure");
  KOVA_TRY(status);
  if (routes != nullptr) {
    status = AddRoutes(tcp, *routes);
    NetTraceStatus(status, "HTTP_AddRoutes");
    KOVA_TRY(status);
  }

  connection->connect_token_.completion_token = {connection->connect_event_.get(), Status::kNotReady};
  status = tcp->connect(tcp, &connection->connect_token_);
  if (IsOk(status)) {
    status = WaitForToken(*tcp, connection->connect_token_.completion_token, connection->connect_done_,
                          kTcpConnectTimeoutMs);
  }
  NetTraceStatus(status, "HTTPConnect");
  KOVA_TRY(status);
  connection->open_ = true;
  return connection;
}

TcpConnection::~TcpConnection() {
  if (tcp_ == nullptr) return;
  tcp_->cancel(tcp_, nullptr);
  // Configure(null) resets the connection, so that destroying the child leaves nothing waiting on our tokens.
  tcp_->configure(tcp_, nullptr);
}

Status TcpConnection::Transmit(ByteView bytes) {
  if (!open_) return Status::kNotStarted;
  transmit_data_ = {};
  transmit_data_.push = true;
  transmit_data_.data_length = static_cast<uint32_t>(bytes.size());
  transmit_data_.fragment_count = 1;
  transmit_data_.fragment_table[0] = {static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
  transmit_token_.completion_token = {transmit_event_.get(), Status::kNotReady};
  transmit_token_.packet.tx_data = &transmit_data_;
  // The flag of an earlier request must not answer for this one.
  transmit_done_.store(false);
  Status status = tcp_->transmit(tcp_, &transmit_token_);
  if (IsOk(status)) status = WaitForToken(*tcp_, transmit_token_.completion_token, transmit_done_, kNetTimeoutMs);
  NetTraceStatus(status, "HttpTransmit");
  if (IsError(status)) open_ = false;
  return status;
}

Result<ByteView> TcpConnection::Receive(uint64_t inactivity_ms) {
  const auto count = ReceiveInto(receive_buffer_.bytes(), inactivity_ms);
  if (!count) return count.status();
  return ByteView(receive_buffer_.data(), *count);
}

Result<size_t> TcpConnection::ReceiveInto(MutableByteView buffer, uint64_t inactivity_ms) {
  if (!open_) return Status::kConnectionFin;
  const auto capacity = static_cast<uint32_t>(std::min<size_t>(buffer.size(), UINT32_MAX));
  receive_data_ = {};
  receive_data_.data_length = capacity;
  receive_data_.fragment_count = 1;
  receive_data_.fragment_table[0] = {capacity, buffer.data()};
  receive_token_.completion_token = {receive_event_.get(), Status::kNotReady};
  receive_token_.packet.rx_data = &receive_data_;
  receive_done_.store(false);
  Status status = tcp_->receive(tcp_, &receive_token_);
  if (IsOk(status)) status = WaitForToken(*tcp_, receive_token_.completion_token, receive_done_, inactivity_ms);
  if (IsError(status)) {
    NetTraceStatus(status, "TCP Receive");
    open_ = false;
    return status;
  }
  return receive_data_.data_length <= capacity ? static_cast<size_t>(receive_data_.data_length) : size_t{0};
}

Status TcpConnection::Close() {
  if (tcp_ == nullptr) return Status::kNotStarted;
  close_token_.completion_token = {close_event_.get(), Status::kNotReady};
  close_token_.abort_on_close = false;
  Status status = tcp_->close(tcp_, &close_token_);
  if (IsOk(status)) status = WaitForToken(*tcp_, close_token_.completion_token, close_done_, kNetTimeoutMs);
  NetTraceStatus(status, "HTTPDisconnect");
  open_ = false;
  return status;
}

}  // namespace kova::update
