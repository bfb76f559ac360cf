#include "platform/event.h"

#include "platform/firmware.h"

namespace kova {

Result<ScopedEvent> ScopedEvent::Create(uint32_t type, efi::Tpl notify_tpl, efi::EventNotify notify, void* context) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  efi::Event event = nullptr;
  KOVA_TRY(boot_services->create_event(type, notify_tpl, notify, context, &event));
  return ScopedEvent(event);
}

Result<ScopedEvent> ScopedEvent::CreateInGroup(const efi::Guid& group, efi::Tpl notify_tpl, efi::EventNotify notify,
                                               void* context, uint32_t type) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  efi::Event event = nullptr;
  KOVA_TRY(boot_services->create_event_ex(type, notify_tpl, notify, context, &group, &event));
  return ScopedEvent(event);
}

ScopedEvent& ScopedEvent::operator=(ScopedEvent&& other) noexcept {
  if (this != &other) {
    Close();
    event_ = std::exchange(other.event_, nullptr);
  }
  return *this;
}

Status ScopedEvent::Signal() const {
  if (!event_) return Status::kInvalidParameter;
  return GetBootServices()->signal_event(event_);
}

Status ScopedEvent::Check() const {
  if (!event_) return Status::kInvalidParameter;
  return GetBootServices()->check_event(event_);
}

Status ScopedEvent::Wait() const {
  if (!event_) return Status::kInvalidParameter;
  efi::Event events[] = {event_};
  uint64_t index = 0;
  return GetBootServices()->wait_for_event(1, events, &index);
}

void ScopedEvent::Close() {
  if (!event_) return;
  if (efi::BootServices* boot_services = GetBootServices()) boot_services->close_event(event_);
  event_ = nullptr;
}

Result<TimerEvent> TimerEvent::Create(efi::EventNotify notify, void* context, efi::Tpl notify_tpl) {
  const uint32_t type = efi::kEvtTimer | (notify ? efi::kEvtNotifySignal : 0);
  auto event = ScopedEvent::Create(type, notify_tpl, notify, context);
  if (!event) return event.status();
  return TimerEvent(std::move(*event));
}

Status TimerEvent::Set(efi::TimerDelay type, uint64_t trigger_time) const {
  if (!event_) return Status::kInvalidParameter;
  return GetBootServices()->set_timer(event_.get(), type, trigger_time);
}

}  // namespace kova
