#pragma once
// Deferred callbacks of view events. Firing a view event only marks its functors pending; the update queue invokes
// them near the end of the loop pass, so a listener never runs inside the change that raised it.

#include <functional>

#include "toolkit/core/ref.h"

namespace kova::toolkit {

class CEventFunctor : public CRefCounted {
 public:
  CEventFunctor();
  ~CEventFunctor() override;

  // Marks this functor and the update queue pending.
  void SetPending();
  bool IsPending() const { return pending_; }

  virtual void Invoke() {}

 private:
  friend class CUpdateQueue;

  bool pending_ = false;
  CEventFunctor* previous_ = nullptr;
  CEventFunctor* next_ = nullptr;
};

// A functor that runs a callable; owners bind it to one of their methods through a weak reference.
class CCallbackFunctor final : public CEventFunctor {
 public:
  explicit CCallbackFunctor(std::function<void()> callback) : callback_(std::move(callback)) {}
  void Invoke() override {
    if (callback_) callback_();
  }

 private:
  std::function<void()> callback_;
};

// Every live functor, newest first.
class CUpdateQueue {
 public:
  // Invokes pending functors until a walk starts with nothing pending. A functor that an invoked one destroys is
  // skipped safely; one added during a walk is seen by the next walk.
  void RunPending();
  bool IsPending() const { return pending_; }

 private:
  friend class CEventFunctor;

  bool pending_ = false;
  CEventFunctor* first_ = nullptr;
};

CUpdateQueue& GetUpdateQueue();

}  // namespace kova::toolkit
