#pragma once
// Timed progress values. The animation manager advances every running animation once per loop pass while any runs;
// an animation eases its progress and hands it to its client.

#include <array>
#include <cstdint>

namespace kova::toolkit {

inline constexpr uint32_t kNoKeyTime = 0xFFFFFFFF;

class CAnimationListener;

// What the manager drives.
struct AnimationRecord {
  uint64_t start_time = 0;
  uint64_t last_tick_time = 0;
  uint64_t paused_at = 0;  // when it was first seen not running; 0 otherwise
  uint32_t duration = 0;   // ms
  bool repeat = false;
  uint32_t delay = 0;  // ms before progress starts
  bool reverse = false;
  bool auto_reverse = false;
  bool running = false;
  double progress = 0;
  CAnimationListener* listener = nullptr;
  std::array<uint32_t, 5> key_times{kNoKeyTime, kNoKeyTime, kNoKeyTime, kNoKeyTime, kNoKeyTime};
  uint32_t starts = 0;  // counts Start calls, so that the manager sees a restart from a listener
};

class CAnimationListener {
 public:
  virtual void OnStarted(AnimationRecord&) {}
  virtual void OnStopped(AnimationRecord&) {}
  virtual void OnFinished(AnimationRecord&) {}
  virtual void OnReversed(AnimationRecord&) {}
  virtual void OnProgress(AnimationRecord&) {}
  virtual void OnKeyTime(AnimationRecord&, int /*index*/) {}

 protected:
  ~CAnimationListener() = default;
};

// Receives an animation's start, finish and eased steps; every control is one.
class CAnimationClient {
 public:
  virtual void OnAnimationStart(uint32_t /*tag*/) {}
  virtual void OnAnimationFinish(uint32_t /*tag*/) {}
  virtual void AnimateStep(uint32_t tag, double eased_progress) = 0;

 protected:
  ~CAnimationClient() = default;
};

using Easing = double (*)(const AnimationRecord&);
double EaseLinear(const AnimationRecord& record);
double EaseOutQuad(const AnimationRecord& record);
double EaseInCubic(const AnimationRecord& record);

// An animation owned by whoever made it; destroying it takes it out of the manager.
class CAnimation final : public CAnimationListener {
 public:
  explicit CAnimation(CAnimationClient* client = nullptr, uint32_t tag = 0, Easing easing = EaseLinear);
  ~CAnimation();
  CAnimation(const CAnimation&) = delete;
  CAnimation& operator=(const CAnimation&) = delete;

  // (Re)starts from now: keeps its manager slot when it has one, else takes the first empty one.
  void Start();
  // Stops where it is; the slot is kept for a restart.
  void Stop();

  AnimationRecord& record() { return record_; }
  const AnimationRecord& record() const { return record_; }
  bool IsRunning() const { return record_.running; }
  int32_t slot() const { return slot_; }
  void SetDuration(uint32_t milliseconds) { record_.duration = milliseconds; }
  void SetEasing(Easing easing) { easing_ = easing; }

  void OnStarted(AnimationRecord&) override;
  void OnFinished(AnimationRecord&) override;
  void OnProgress(AnimationRecord&) override;

 private:
  friend class CAnimationManager;

  AnimationRecord record_;
  int32_t slot_ = -1;
  Easing easing_;
  CAnimationClient* client_;
  uint32_t tag_;
};

class CAnimationManager;
CAnimationManager& GetAnimationManager();

class CAnimationManager {
 public:
  static constexpr int kSlots = 400;

  // One tick: UI event 3. Asks for the next tick while anything runs.
  void OnEvent();
  bool IsRunning() const { return running_; }
  int RunningCount() const;

 private:
  friend class CAnimation;
  friend CAnimationManager& GetAnimationManager();

  int32_t Register(AnimationRecord* record, int32_t current_slot);
  void Unregister(int32_t slot) {
    if (slot >= 0 && slot < kSlots) slots_[slot] = nullptr;
  }
  void RequestTick();

  bool running_ = false;
  bool registered_ = false;
  std::array<AnimationRecord*, kSlots> slots_{};
};

CAnimationManager& GetAnimationManager();

}  // namespace kova::toolkit
