#pragma once
// The PPPoE link on the controller's MNP: the pure client driven by frames from two MNP children (discovery and
// session) and a 0.5 s timer. Frames are handled in the receive notifies at TPL_CALLBACK, so that echo requests are
// answered while the updater downloads; the waits read the client's state at that level too.

#include <memory>

#include "platform/efi/network/managed_network.h"
#include "platform/event.h"
#include "update/net/net_services.h"
#include "update/net/net_wait.h"
#include "update/net/pppoe_client.h"

namespace kova::update {

class PppoeService {
 public:
  static Result<std::unique_ptr<PppoeService>> Create(efi::Handle controller, efi::Handle agent,
                                                      const PppoeConfigRecord& configuration);
  PppoeService() = default;
  ~PppoeService();

  Status Discovery();
  Status Session(efi::Ipv4Address& local_address, efi::Ipv4Address& dns_address);
  Status Stop();

 private:
  class ClockRandom : public RandomSource {
   public:
    uint32_t Next() override;
  };

  struct Receiver {
    PppoeService* owner = nullptr;
    ServiceChild child;
    efi::ManagedNetworkProtocol* mnp = nullptr;
    ScopedEvent event;
    efi::ManagedNetworkCompletionToken token{};
    bool posted = false;
  };

  static void EFIAPI OnTick(efi::Event event, void* context);
  static void EFIAPI OnReceived(efi::Event event, void* context);
  Status OpenReceiver(Receiver& receiver, efi::Handle controller, efi::Handle agent, uint16_t ether_type);
  Status Post(Receiver& receiver);
  void Handle(Receiver& receiver);
  void SendFrames();
  void Publish(bool connected);

  ClockRandom random_;
  ServiceChild ip4_;
  Receiver discovery_;
  Receiver session_;
  efi::SimpleNetworkMode snp_{};
  TimerEvent timer_;
  std::unique_ptr<PppoeClient> client_;
};

}  // namespace kova::update
