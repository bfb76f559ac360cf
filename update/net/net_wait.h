#pragma once
// The pieces that every wait of the network client is made of: a flag that a token's notify sets, a deadline, and
// the child of a network service that the client opens on a controller.

#include <atomic>
#include <cstdint>
#include <utility>

#include "common/result.h"
#include "platform/efi/network/network_base.h"
#include "platform/efi/network/transport.h"
#include "platform/event.h"

namespace kova::update {

inline constexpr uint64_t kNetTimeoutMs = 10'000;

// The notify of a token's event: context is the std::atomic<bool> that a wait loop tests.
void EFIAPI SetFlagNotify(efi::Event event, void* context);

// An event that sets `flag` when signalled, at TPL_CALLBACK.
Result<ScopedEvent> CreateFlagEvent(std::atomic<bool>& flag);

// A moment in the future; Passed() stays true once it has been.
class Deadline {
 public:
  static Result<Deadline> After(uint64_t milliseconds);
  bool Passed();

 private:
  explicit Deadline(TimerEvent timer) : timer_(std::move(timer)) {}
  TimerEvent timer_;
  bool passed_ = false;
};

// The status that a completed token carries.
inline Status CompletionStatus(const efi::CompletionToken& token) { return token.status; }
template <typename ReceiveData, typename TransmitData>
Status CompletionStatus(const efi::IoToken<ReceiveData, TransmitData>& token) {
  return token.completion_token.status;
}

// Polls a TCP4 or UDP4 child until the token's notify sets `done`, and gives the token's status. At the deadline
// the token is cancelled, so that its late completion cannot touch a later wait, and the wait ends in kTimeout.
template <typename Protocol, typename Token>
Status WaitForToken(Protocol& protocol, Token& token, std::atomic<bool>& done, uint64_t milliseconds) {
  auto deadline = Deadline::After(milliseconds);
  if (!deadline) return deadline.status();
  while (!done.load(std::memory_order_acquire)) {
    if (deadline->Passed()) {
      protocol.cancel(&protocol, &token);
      done.store(false);
      return Status::kTimeout;
    }
    protocol.poll(&protocol);
  }
  done.store(false);
  return CompletionStatus(token);
}

// A child of a service binding with its protocol opened by the agent; closed and destroyed when it goes.
class ServiceChild {
 public:
  static Result<ServiceChild> Open(efi::Handle controller, const efi::Guid& binding, const efi::Guid& protocol,
                                   efi::Handle agent);
  ServiceChild() = default;
  ServiceChild(ServiceChild&& other) noexcept { *this = std::move(other); }
  ServiceChild& operator=(ServiceChild&& other) noexcept;
  ServiceChild(const ServiceChild&) = delete;
  ServiceChild& operator=(const ServiceChild&) = delete;
  ~ServiceChild() { Close(); }

  template <typename T>
  T* as() const {
    return static_cast<T*>(interface_);
  }
  efi::Handle handle() const { return child_; }
  explicit operator bool() const { return interface_ != nullptr; }
  void Close();

 private:
  efi::ServiceBindingProtocol* binding_ = nullptr;
  const efi::Guid* protocol_ = nullptr;
  efi::Handle agent_ = nullptr;
  efi::Handle child_ = nullptr;
  void* interface_ = nullptr;
};

}  // namespace kova::update
