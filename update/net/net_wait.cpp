#include "update/net/net_wait.h"

#include "platform/firmware.h"

namespace kova::update {

void EFIAPI SetFlagNotify(efi::Event, void* context) {
  static_cast<std::atomic<bool>*>(context)->store(true, std::memory_order_release);
}

Result<ScopedEvent> CreateFlagEvent(std::atomic<bool>& flag) {
  return ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, SetFlagNotify, &flag);
}

Result<Deadline> Deadline::After(uint64_t milliseconds) {
  auto timer = TimerEvent::Create();
  if (!timer) return timer.status();
  KOVA_TRY(timer->SetRelativeMilliseconds(milliseconds));
  return Deadline(std::move(*timer));
}

bool Deadline::Passed() {
  if (!passed_ && timer_.Check() == Status::kSuccess) passed_ = true;
  return passed_;
}

Result<ServiceChild> ServiceChild::Open(efi::Handle controller, const efi::Guid& binding_guid,
                                        const efi::Guid& protocol, efi::Handle agent) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services || !controller) return Status::kInvalidParameter;
  void* binding = nullptr;
  KOVA_TRY(boot_services->handle_protocol(controller, &binding_guid, &binding));
  if (!binding) return Status::kNotFound;

  ServiceChild child;
  child.binding_ = static_cast<efi::ServiceBindingProtocol*>(binding);
  child.protocol_ = &protocol;
  child.agent_ = agent;
  KOVA_TRY(child.binding_->create_child(child.binding_, &child.child_));
  if (!child.child_) return Status::kLoadError;
  void* interface = nullptr;
  KOVA_TRY(boot_services->open_protocol(child.child_, &protocol, &interface, agent, child.child_,
                                        efi::kOpenProtocolByDriver));
  if (!interface) return Status::kLoadError;
  child.interface_ = interface;
  return child;
}

ServiceChild& ServiceChild::operator=(ServiceChild&& other) noexcept {
  if (this != &other) {
    Close();
    binding_ = std::exchange(other.binding_, nullptr);
    protocol_ = std::exchange(other.protocol_, nullptr);
    agent_ = std::exchange(other.agent_, nullptr);
    child_ = std::exchange(other.child_, nullptr);
    interface_ = std::exchange(other.interface_, nullptr);
  }
  return *this;
}

void ServiceChild::Close() {
  efi::BootServices* boot_services = GetBootServices();
  if (child_ && boot_services) {
    if (interface_) boot_services->close_protocol(child_, protocol_, agent_, child_);
    binding_->destroy_child(binding_, child_);
  }
  binding_ = nullptr;
  child_ = nullptr;
  interface_ = nullptr;
}

}  // namespace kova::update
