#pragma once
// One UDP4 child talking to one server port: a datagram out, a datagram in, each wait bounded by 10 s. A token that
// timed out is cancelled, so that its late completion cannot touch a later wait.

#include <atomic>
#include <memory>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/network/ip4.h"
#include "platform/efi/network/udp4.h"
#include "update/net/child_config.h"
#include "update/net/net_wait.h"

namespace kova::update {

class UdpSession {
 public:
  static Result<std::unique_ptr<UdpSession>> Open(efi::Handle controller, efi::Handle agent,
                                                  const NetEndpoints& endpoints, const efi::Ip4IpConfigData* routes);
  UdpSession() = default;
  ~UdpSession();

  Status Transmit(ByteView datagram);
  // The next datagram, copied out of the service's buffers.
  Result<Bytes> Receive();

 private:
  ServiceChild child_;
  efi::Udp4Protocol* udp_ = nullptr;
  efi::Udp4SessionData session_{};
  std::atomic<bool> transmit_done_{false};
  std::atomic<bool> receive_done_{false};
  ScopedEvent transmit_event_;
  ScopedEvent receive_event_;
  efi::Udp4CompletionToken transmit_token_{};
  efi::Udp4CompletionToken receive_token_{};
  efi::Udp4TransmitData transmit_data_{};
};

}  // namespace kova::update
