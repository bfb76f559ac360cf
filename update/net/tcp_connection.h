#pragma once
// One TCP4 connection to the update server. Every wait polls the service and ends on completion, on the server
// closing, or on a deadline, so that a silent or vanishing server cannot hold setup.

#include <atomic>
#include <memory>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/network/ip4.h"
#include "platform/efi/network/tcp4.h"
#include "platform/pool.h"
#include "update/net/child_config.h"
#include "update/net/net_wait.h"

namespace kova::update {

inline constexpr uint64_t kTcpConnectTimeoutMs = 20'000;  // beyond the service's own 15 s
inline constexpr uint64_t kTcpInactivityTimeoutMs = 10'000;
inline constexpr size_t kTcpReceiveBuffer = size_t{64} * 1024;

class TcpConnection {
 public:
  // Opens, configures, adds the routes and connects.
  static Result<std::unique_ptr<TcpConnection>> Connect(efi::Handle controller, efi::Handle agent,
                                                        const NetEndpoints& endpoints,
                                                        const efi::Ip4IpConfigData* routes);
  TcpConnection() = default;
  ~TcpConnection();

  // Sends and waits until the service has taken all of it.
  Status Transmit(ByteView bytes);
  // The next bytes that arrived; kConnectionFin once the server closed, kTimeout after a silence.
  Result<ByteView> Receive(uint64_t inactivity_ms = kTcpInactivityTimeoutMs);
  // The same into the caller's buffer, which saves a copy of large bodies; the count of bytes written.
  Result<size_t> ReceiveInto(MutableByteView buffer, uint64_t inactivity_ms = kTcpInactivityTimeoutMs);
  // An orderly close, bounded like every other wait.
  Status Close();

 private:
  ServiceChild child_;
  efi::Tcp4Protocol* tcp_ = nullptr;
  efi::Tcp4Option option_{};
  efi::Tcp4ConfigData config_{};
  std::atomic<bool> connect_done_{false};
  std::atomic<bool> transmit_done_{false};
  std::atomic<bool> receive_done_{false};
  std::atomic<bool> close_done_{false};
  ScopedEvent connect_event_;
  ScopedEvent transmit_event_;
  ScopedEvent receive_event_;
  ScopedEvent close_event_;
  efi::Tcp4ConnectionToken connect_token_{};
  efi::Tcp4IoToken transmit_token_{};
  efi::Tcp4IoToken receive_token_{};
  efi::Tcp4CloseToken close_token_{};
  efi::Tcp4TransmitData transmit_data_{};
  efi::Tcp4ReceiveData receive_data_{};
  PoolBuffer receive_buffer_;
  bool open_ = false;
};

}  // namespace kova::update
