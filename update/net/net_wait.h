#pragma once
// The pieces that every wait of the network client is made of: a flag that a token's notify sets, a deadline, and
// the child of a network service that the client opens on a controller.

#include <atomic>
#include <cstdint>
#include <utility>

#include "common/result.h"
#include "platform/efi/network/network_base.h"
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
