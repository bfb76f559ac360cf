#include "toolkit/core/event_functor.h"

namespace kova::toolkit {
namespace {
constinit Singleton<CUpdateQueue> Queue;
}  // namespace

CUpdateQueue& GetUpdateQueue() { return Queue.Get(); }

CEventFunctor::CEventFunctor() {
  CUpdateQueue& queue = GetUpdateQueue();
  next_ = queue.first_;
  if (next_ != nullptr) next_->previous_ = this;
  queue.first_ = this;
}

CEventFunctor::~CEventFunctor() {
  CUpdateQueue& queue = GetUpdateQueue();
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else if (queue.first_ == this) {
    queue.first_ = next_;
  }
  if (next_ != nullptr) next_->previous_ = previous_;
}

void CEventFunctor::SetPending() {
  pending_ = true;
  GetUpdateQueue().pending_ = true;
}

void CUpdateQueue::RunPending() {
  while (pending_) {
    pending_ = false;
    // The functor in hand is held across its call, so its links stay readable; a neighbour that the call destroys
    // unlinks itself first.
    Ref<CEventFunctor> current(first_);
    while (current) {
      if (current->pending_) {
        current->pending_ = false;
        current->Invoke();
      }
      current = Ref<CEventFunctor>(current->next_);
    }
  }
}

}  // namespace kova::toolkit
