#pragma once
// The application object: the toolkit's one contact with the input devices and the owner of its event loops. There
// is one thread and no loop ever waits: each pass polls every source once, in a fixed order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/engine_action.h"
#include "common/status.h"
#include "platform/efi/simple_text_input.h"

namespace kova::toolkit {

class CView;

enum class UiEventId : uint32_t { kPaintLayers = 1, kComposite = 2, kAnimate = 3 };

// The key record of the console: the last key read, which controls read through GetUiApp().
struct KeyRecord {
  uint16_t scan_code = 0;
  char16_t character = 0;
  uint32_t shift_state = 0;
  uint8_t toggle_state = 0;
};
inline constexpr uint8_t kTogglePartialKey = 0x40;
inline constexpr uint16_t kScanUp = efi::scan::kUp;
inline constexpr uint16_t kScanDown = efi::scan::kDown;

struct PointerState {
  uint32_t x = 0;
  uint32_t y = 0;
  bool left = false;
  bool right = false;
  bool third = false;
  bool wheel_up = false;
  bool wheel_down = false;
};

// A source of key strokes: the board's key-code service (which reports every key pressed, so that extra keys of a
// pass are dropped) or the console's extended text input.
class CKeyInput {
 public:
  virtual std::optional<KeyRecord> ReadKey() = 0;
  // True for the key-code service: partial keys count as none and the keys after the first of a pass are dropped.
  virtual bool IsKeyCodeService() const = 0;

 protected:
  ~CKeyInput() = default;
};

// The pointer device that graphical setup installs over the firmware's pointer service.
class CPointerDevice {
 public:
  // kNotReady when neither the position nor the buttons changed.
  virtual Status ReadState(PointerState& state) = 0;
  // The service's own work, once per main-loop pass.
  virtual void PerPass() = 0;

 protected:
  ~CPointerDevice() = default;
};

// What the toolkit needs of the setup above it.
class CUiHost {
 public:
  virtual EngineAction KeyToAction(const KeyRecord& key) = 0;
  // The main loop's own work between the timers and the deferred updates: a pending page switch and the queue of
  // form-package changes of other drivers.
  virtual void RunPassWork() = 0;
  // An edit box refused a number outside its range: the host shows its message box modally and shows the page
  // again with the focus on the box.
  virtual void ShowRangeError(CView* /*edit_box*/) {}
  // The on-screen input panel of the hosted window: opened by a click on an edit box (mode 1 decimal, 3 hex or
  // text), closed when the edit ends.
  virtual void OpenInputPanel(uint32_t /*mode*/) {}
  virtual void CloseInputPanel() {}

 protected:
  ~CUiHost() = default;
};

class CUiEventHandler {
 public:
  virtual void OnUiEvent(UiEventId id, uint32_t argument) = 0;

 protected:
  ~CUiEventHandler() = default;
};

class CPeriodicTimer {
 public:
  virtual void Tick() = 0;

 protected:
  ~CPeriodicTimer() = default;
};

// Receives button and move reports in screen coordinates.
class CPointerListener {
 public:
  virtual void Move(int32_t x, int32_t y) = 0;
  virtual void LeftDown(int32_t /*x*/, int32_t /*y*/) {}
  virtual void LeftUp(int32_t /*x*/, int32_t /*y*/) {}
  virtual void RightDown(int32_t /*x*/, int32_t /*y*/) {}
  virtual void RightUp(int32_t /*x*/, int32_t /*y*/) {}
  virtual void ThirdButton(int32_t /*x*/, int32_t /*y*/) {}
  virtual void ClearHover() {}
  // Ends a press or drag without a click (a page is being replaced).
  virtual void CancelGesture() { LeftUp(0, 0); }

 protected:
  ~CPointerListener() = default;
};

enum class FocusCandidate : uint32_t {
  kNone = 0,
  kOlder = 1,
  kNewer = 2,
  kOldest = 3,
  kNewest = 4,
  kLastFocusable = 5,
  kFirstFocusable = 6,
  kFocused = 7,
};

// Receives engine action codes and keeps the key focus (the focus group).
class CKeyListener {
 public:
  virtual void DispatchKey(EngineAction action) = 0;
  virtual void Add(CView* view, bool focusable) = 0;
  virtual void FocusFirst() = 0;
  virtual void ReorderRun(std::span<CView* const> views) = 0;
  virtual void InsertRunAfter(CView* anchor, std::span<CView* const> views) = 0;
  virtual void RemoveRunAfter(CView* anchor, std::span<CView* const> views) = 0;
  virtual void Clear() = 0;
  virtual void EnsureFocus() = 0;
  virtual void SetFocus(CView* view) = 0;
  virtual void KillFocus(CView* view) = 0;
  virtual CView* FindFocusCandidate(FocusCandidate kind) = 0;

 protected:
  ~CKeyListener() = default;
};

class CUiApp {
 public:
  static constexpr int kListenerSlots = 5;
  static constexpr int kTimerSlots = 20;
  static constexpr int kHandlerSlots = 10;

  // Takes the key input of the console-input handle, when the firmware is there.
  CUiApp();

  void SetKeyInput(CKeyInput* input) { key_input_ = input; }
  void SetPointerDevice(CPointerDevice* device) { pointer_device_ = device; }
  CPointerDevice* pointer_device() const { return pointer_device_; }
  void SetHost(CUiHost* host) { host_ = host; }
  CUiHost* host() const { return host_; }

  // Runs passes until the stop flag is set at the end of one.
  void RunMainLoop();
  // A dialog's nested loop: no page switch, no form updates, no pointer-service call; runs until the close flag is
  // set, or one pass while ModalSinglePass is set.
  void RunModalLoop();
  void Stop() { stop_ = true; }
  bool IsStopping() const { return stop_; }
  // A new run of the host begins: the stop of the last one is over before its pages are built (a focus group that
  // is cleared while stopping leaves its view's focus alone).
  void ClearStop() { stop_ = false; }
  void CloseModal() { close_ = true; }

  // While input is held, passes read no key and no pointer report: work that keeps the screen current with single
  // passes (programming the flash) cannot be steered from them. Letting go drops what came meanwhile.
  void HoldInput(bool hold);
  bool input_held() const { return input_held_; }

  // True when a key was dispatched.
  bool PollKeyboard();
  void DispatchKey();
  // True when the pointer device reported something.
  bool PollPointer();
  void RunTimers();
  void DispatchEvent(UiEventId id);
  // The slot, or -1 when all ten are taken. Entries are never removed.
  int RegisterEventHandler(CUiEventHandler* handler, UiEventId id, uint32_t argument);
  void RequestEvent(UiEventId id) { requests_[Index(id)] = true; }
  bool IsEventRequested(UiEventId id) const { return requests_[Index(id)]; }

  // The slot, or -1 when all are taken.
  int AddPeriodicTimer(CPeriodicTimer* timer, int32_t interval_ms);
  int AddPointerListener(CPointerListener* listener);
  void RemovePointerListener(int slot, const CPointerListener* listener);
  int AddKeyListener(CKeyListener* listener);

  // Broadcasts to every key listener.
  void AddToFocusGroups(CView* view, bool focusable);
  void FocusFirstInGroups();
  void ClearFocusGroups();
  void SetKeyFocus(CView* view);
  void EnsureFocusInGroups();
  void ReorderRunInGroups(std::span<CView* const> views);
  void InsertRunAfterInGroups(CView* anchor, std::span<CView* const> views);
  void RemoveRunAfterInGroups(CView* anchor, std::span<CView* const> views);
  CView* FindFocusCandidateInGroups(FocusCandidate kind);
  // Broadcasts to every pointer listener.
  void ClearPointerHover();
  // Every press and drag ends without a click; drag trackers leave their slots.
  void CancelPointerGestures();

  const KeyRecord& current_key() const { return current_key_; }
  // Whether keys come from the board's key-code service (which also reports partial keys and modifier state).
  bool HasKeyCodeService() const { return key_input_ != nullptr && key_input_->IsKeyCodeService(); }
  int32_t pointer_x() const { return pointer_x_; }
  int32_t pointer_y() const { return pointer_y_; }

 private:
  static int Index(UiEventId id) { return static_cast<int>(id) - 1; }
  void RunEvents();
  void HandleLeftButton();
  void HandleRightButton();
  void HandleThirdButton();
  void HandleNoButton();
  template <typename Call>
  void ForEachPointerListener(Call call);

  bool stop_ = false;
  bool input_held_ = false;
  bool close_ = false;
  CKeyInput* key_input_ = nullptr;
  CPointerDevice* pointer_device_ = nullptr;
  CUiHost* host_ = nullptr;
  KeyRecord current_key_;
  std::array<bool, 3> requests_{};
  int32_t pointer_x_ = 0;
  int32_t pointer_y_ = 0;
  bool left_held_ = false;
  bool third_held_ = false;
  bool right_held_ = false;
  std::array<CKeyListener*, kListenerSlots> key_listeners_{};
  std::array<CPointerListener*, kListenerSlots> pointer_listeners_{};
  struct TimerEntry {
    CPeriodicTimer* timer = nullptr;
    int32_t interval = 0;
    uint64_t last_tick = 0;
  };
  std::array<TimerEntry, kTimerSlots> timers_{};
  struct HandlerEntry {
    CUiEventHandler* handler = nullptr;
    UiEventId id = UiEventId::kPaintLayers;
    uint32_t argument = 0;
  };
  std::array<HandlerEntry, kHandlerSlots> handlers_{};
  PointerState pointer_state_;
};

CUiApp& GetUiApp();

// While set, RunModalLoop makes exactly one pass: long operations let the screen and input catch up this way.
extern bool ModalSinglePass;

}  // namespace kova::toolkit
