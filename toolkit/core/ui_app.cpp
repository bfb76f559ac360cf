#include "toolkit/core/ui_app.h"

#include "toolkit/core/console_input.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_clock.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {
constinit Singleton<CUiApp> App;

bool IsPartialKey(const KeyRecord& key) {
  return (key.toggle_state & kTogglePartialKey) != 0 && key.scan_code == 0 && key.character == 0;
}
}  // namespace

bool ModalSinglePass = false;

CUiApp& GetUiApp() { return App.Get(); }

CUiApp::CUiApp() : key_input_(OpenConsoleKeyInput()) {}

void CUiApp::RunEvents() {
  for (const UiEventId id : {UiEventId::kPaintLayers, UiEventId::kComposite, UiEventId::kAnimate}) {
    if (requests_[Index(id)]) {
      requests_[Index(id)] = false;
      DispatchEvent(id);
    }
  }
}

void CUiApp::RunMainLoop() {
  stop_ = false;
  do {
    RunEvents();
    PollKeyboard();
    PollPointer();
    RunTimers();
    if (host_ != nullptr) host_->RunPassWork();
    GetUpdateQueue().RunPending();
    if (pointer_device_ != nullptr) pointer_device_->PerPass();
  } while (!stop_);
}

void CUiApp::RunModalLoop() {
  // A loop run from inside another one hands the outer loop back its own close flag.
  const bool outer_close = close_;
  close_ = false;
  do {
    RunEvents();
    PollKeyboard();
    PollPointer();
    RunTimers();
    GetUpdateQueue().RunPending();
    if (ModalSinglePass) close_ = true;
  } while (!close_);
  close_ = outer_close;
}

void CUiApp::HoldInput(bool hold) {
  if (input_held_ && !hold) {
    // Bounded: a device that keeps reporting cannot hold the loop here.
    constexpr int kMostDropped = 256;
    for (int i = 0; key_input_ != nullptr && i < kMostDropped && key_input_->ReadKey(); ++i) {
    }
    for (int i = 0; pointer_device_ != nullptr && i < kMostDropped && IsOk(pointer_device_->ReadState(pointer_state_));
         ++i) {
    }
  }
  input_held_ = hold;
}

bool CUiApp::PollKeyboard() {
  if (key_input_ == nullptr || input_held_) return false;
  std::optional<KeyRecord> key = key_input_->ReadKey();
  if (!key) return false;
  if (key_input_->IsKeyCodeService()) {
    if (IsPartialKey(*key)) return false;
    // One key per pass: whatever else is pending is typed faster than the loop turns and is dropped.
    for (std::optional<KeyRecord> extra = key_input_->ReadKey(); extra && !IsPartialKey(*extra);
         extra = key_input_->ReadKey()) {
    }
  }
  current_key_ = *key;
  DispatchKey();
  return true;
}

void CUiApp::DispatchKey() {
  const KeyRecord key = current_key_;
  const EngineAction action = host_ != nullptr ? host_->KeyToAction(key) : EngineAction::kNone;
  for (CKeyListener* listener : key_listeners_) {
    if (listener != nullptr) listener->DispatchKey(action);
  }
}

bool CUiApp::PollPointer() {
  if (pointer_device_ == nullptr || input_held_ || IsError(pointer_device_->ReadState(pointer_state_))) return false;
  if (pointer_state_.wheel_up || pointer_state_.wheel_down) {
    current_key_.scan_code = pointer_state_.wheel_up ? kScanUp : kScanDown;
    current_key_.character = 0;
    DispatchKey();
    return true;
  }
  pointer_x_ = static_cast<int32_t>(pointer_state_.x);
  pointer_y_ = static_cast<int32_t>(pointer_state_.y);
  if (pointer_state_.left) {
    HandleLeftButton();
  } else if (pointer_state_.right) {
    HandleRightButton();
  } else if (pointer_state_.third) {
    HandleThirdButton();
  } else {
    HandleNoButton();
  }
  if (const Ref<CView> pointer = GetRenderManager().pointer_view()) {
    pointer->SetX(pointer_x_);
    pointer->SetY(pointer_y_);
  }
  return true;
}

template <typename Call>
void CUiApp::ForEachPointerListener(Call call) {
  // Slots are re-read for each listener: a drag tracker may leave its slot while it is called.
  for (int slot = 0; slot < kListenerSlots; ++slot) {
    if (CPointerListener* listener = pointer_listeners_[slot]) call(*listener);
  }
}

// Each handler records the new button state before it calls the listeners: a listener may run a nested loop that
// reads the next reports.
void CUiApp::HandleLeftButton() {
  const int32_t x = pointer_x_, y = pointer_y_;
  const bool was_left = left_held_, was_right = right_held_;
  left_held_ = true;
  right_held_ = false;
  third_held_ = false;
  if (was_left) {
    ForEachPointerListener([&](CPointerListener& l) { l.Move(x, y); });
  } else {
    ForEachPointerListener([&](CPointerListener& l) { l.LeftDown(x, y); });
  }
  if (was_right) ForEachPointerListener([&](CPointerListener& l) { l.RightUp(x, y); });
}

void CUiApp::HandleRightButton() {
  const int32_t x = pointer_x_, y = pointer_y_;
  const bool was_left = left_held_, was_right = right_held_;
  right_held_ = true;
  left_held_ = false;
  third_held_ = false;
  if (was_right) {
    ForEachPointerListener([&](CPointerListener& l) { l.Move(x, y); });
  } else {
    ForEachPointerListener([&](CPointerListener& l) { l.RightDown(x, y); });
  }
  if (was_left) ForEachPointerListener([&](CPointerListener& l) { l.LeftUp(x, y); });
}

void CUiApp::HandleThirdButton() {
  const int32_t x = pointer_x_, y = pointer_y_;
  const bool was_right = right_held_;
  left_held_ = false;
  right_held_ = false;
  third_held_ = true;
  ForEachPointerListener([&](CPointerListener& l) { l.ThirdButton(x, y); });
  if (was_right) ForEachPointerListener([&](CPointerListener& l) { l.RightUp(x, y); });
}

void CUiApp::HandleNoButton() {
  const int32_t x = pointer_x_, y = pointer_y_;
  const bool was_left = left_held_, was_right = right_held_;
  left_held_ = right_held_ = third_held_ = false;
  if (was_left) ForEachPointerListener([&](CPointerListener& l) { l.LeftUp(x, y); });
  if (was_right) ForEachPointerListener([&](CPointerListener& l) { l.RightUp(x, y); });
  ForEachPointerListener([&](CPointerListener& l) { l.Move(x, y); });
}

void CUiApp::RunTimers() {
  const uint32_t now = static_cast<uint32_t>(UiMilliseconds());
  for (TimerEntry& entry : timers_) {
    if (entry.timer == nullptr || entry.interval <= 0) continue;
    const int32_t elapsed = static_cast<int32_t>(now - static_cast<uint32_t>(entry.last_tick));
    if (elapsed < entry.interval) continue;
    const int32_t ticks = elapsed / entry.interval;
    // The timer advances before its ticks run, so a tick that re-enters the loop does not run them again.
    entry.last_tick += static_cast<uint64_t>(ticks) * static_cast<uint64_t>(entry.interval);
    for (int32_t i = 0; i < ticks && entry.timer != nullptr; ++i) entry.timer->Tick();
  }
}

void CUiApp::DispatchEvent(UiEventId id) {
  for (const HandlerEntry& entry : handlers_) {
    if (entry.handler != nullptr && entry.id == id) entry.handler->OnUiEvent(id, entry.argument);
  }
}

int CUiApp::RegisterEventHandler(CUiEventHandler* handler, UiEventId id, uint32_t argument) {
  for (int slot = 0; slot < kHandlerSlots; ++slot) {
    if (handlers_[slot].handler == nullptr) {
      handlers_[slot] = {handler, id, argument};
      return slot;
    }
  }
  return -1;
}

int CUiApp::AddPeriodicTimer(CPeriodicTimer* timer, int32_t interval_ms) {
  for (int slot = 0; slot < kTimerSlots; ++slot) {
    if (timers_[slot].timer == nullptr) {
      timers_[slot] = {timer, interval_ms, UiMilliseconds()};
      return slot;
    }
  }
  return -1;
}

int CUiApp::AddPointerListener(CPointerListener* listener) {
  for (int slot = 0; slot < kListenerSlots; ++slot) {
    if (pointer_listeners_[slot] == nullptr) {
      pointer_listeners_[slot] = listener;
      return slot;
    }
  }
  return -1;
}

void CUiApp::RemovePointerListener(int slot, const CPointerListener* listener) {
  if (slot >= 0 && slot < kListenerSlots && pointer_listeners_[slot] == listener) pointer_listeners_[slot] = nullptr;
}

int CUiApp::AddKeyListener(CKeyListener* listener) {
  for (int slot = 0; slot < kListenerSlots; ++slot) {
    if (key_listeners_[slot] == nullptr) {
      key_listeners_[slot] = listener;
      return slot;
    }
  }
  return -1;
}

void CUiApp::AddToFocusGroups(CView* view, bool focusable) {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->Add(view, focusable);
  }
}
void CUiApp::FocusFirstInGroups() {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->FocusFirst();
  }
}
void CUiApp::ClearFocusGroups() {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->Clear();
  }
}
void CUiApp::SetKeyFocus(CView* view) {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->SetFocus(view);
  }
}
void CUiApp::EnsureFocusInGroups() {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->EnsureFocus();
  }
}
void CUiApp::ReorderRunInGroups(std::span<CView* const> views) {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->ReorderRun(views);
  }
}
void CUiApp::InsertRunAfterInGroups(CView* anchor, std::span<CView* const> views) {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->InsertRunAfter(anchor, views);
  }
}
void CUiApp::RemoveRunAfterInGroups(CView* anchor, std::span<CView* const> views) {
  for (CKeyListener* l : key_listeners_) {
    if (l != nullptr) l->RemoveRunAfter(anchor, views);
  }
}
CView* CUiApp::FindFocusCandidateInGroups(FocusCandidate kind) {
  CView* found = nullptr;
  for (CKeyListener* l : key_listeners_) {
    if (l == nullptr) continue;
    if (CView* candidate = l->FindFocusCandidate(kind)) found = candidate;
  }
  return found;
}

void CUiApp::ClearPointerHover() {
  ForEachPointerListener([](CPointerListener& l) { l.ClearHover(); });
}

void CUiApp::CancelPointerGestures() {
  if (pointer_listeners_[0] != nullptr) pointer_listeners_[0]->CancelGesture();
  for (int slot = 1; slot < kListenerSlots; ++slot) {
    if (CPointerListener* listener = pointer_listeners_[slot]) {
      pointer_listeners_[slot] = nullptr;
      listener->CancelGesture();
    }
  }
}

}  // namespace kova::toolkit
