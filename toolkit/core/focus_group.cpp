/*
 * Keeps the focus order as a vector of weak entries, with a set of addresses beside it for quick
 * membership tests, and routes keys by it. Inserting and erasing code has to update both
 * containers together. Focus changes call handlers on views, and those handlers may re-enter the
 * group, so focused_ is cleared before a handler runs and indexes are not reused after one. Dead
 * entries stay in the vector until Prune runs.
 */
#include "toolkit/core/focus_group.h"

#include <algorithm>

#include "toolkit/core/render_manager.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

void CFocusGroup::Prune() {
  std::erase_if(entries_, [this](const Entry& e) {
    if (e.view) return false;
    members_.erase(e.address);
    return true;
  });
}

int CFocusGroup::Find(const CView* view) {
  // The set answers "not an entry" at once, so that building a long page stays linear.
  if (view == nullptr || !members_.contains(view)) return -1;
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    if (entries_[i].view.get() == view) return i;
  }
  return -1;
}

// Find answers -1 for null, so "nothing focused" and "the focused view is no entry" look the same
// to callers.
int CFocusGroup::FocusedIndex() { return Find(focused_.get()); }

int CFocusGroup::size() {
  Prune();
  return static_cast<int>(entries_.size());
}

void CFocusGroup::DispatchKey(EngineAction action) {
  const Ref<CView> focused = focused_.lock();
  if (!focused) {
    // With nothing focused the page gets the key, and its answer is ignored because there is
    // nowhere further to go.
    if (const Ref<CView> page(GetRenderManager().current_page_view()); page) page->HandleKey(action);
    return;
  }
  Ref<CView> target = focused;
  if (focused->HasKeyRedirect()) {
    // Entries of destroyed views are not entries: the next entry is the next view that exists.
    Prune();
    const int index = Find(focused.get());
    // The neighbour is taken whether or not it is focusable. When the focused view is the last
    // entry, target stays the focused view itself.
    if (index >= 0 && index + 1 < static_cast<int>(entries_.size())) target = entries_[index + 1].view.lock();
    if (!target) target = focused;
  }
  // After a redirect the climb still starts at the focused view's parent, not at the parent of the
  // redirect target.
  if (target->HandleKey(action)) return;
  // The walk holds each ancestor across its call; a view that its handler detached has no parent, which ends it.
  for (Ref<CView> v(focused->GetParent()); v; v = Ref<CView>(v->GetParent())) {
    if (v->HandleKey(action)) return;
  }
}

void CFocusGroup::Add(CView* view, bool focusable) {
  if (view == nullptr) return;
  if (const int index = Find(view); index >= 0) {
    entries_[index].focusable = focusable;
    return;
  }
  entries_.push_back({WeakRef<CView>(view), view, focusable});
  members_.insert(view);
}

void CFocusGroup::FocusFirst() {
  Prune();
  for (const Entry& e : entries_) {
    if (e.focusable) {
      // The loop must end with this call: focus handlers may add or remove entries, which would
      // invalidate the iteration. If no entry is focusable, the focus stays as it was.
      SetFocus(e.view.get());
      return;
    }
  }
}

void CFocusGroup::EnsureFocus() {
  const int index = FocusedIndex();
  // A focused entry whose flag was since turned off by Add also loses the focus to the first
  // focusable one.
  if (index < 0 || !entries_[index].focusable) FocusFirst();
}

void CFocusGroup::SetFocus(CView* view) {
  const int index = Find(view);
  if (index < 0 || !entries_[index].focusable) return;
  // Held because the old view's KillFocus handler may drop the last other reference to the new
  // one.
  const Ref<CView> target(view);
  if (const Ref<CView> old = focused_.lock()) {
    // Cleared before the handler runs, so that a non-empty focused_ afterwards can only mean that
    // the handler set a focus itself.
    focused_.reset();
    old->KillFocus();
    // The handler may have emptied the group, destroyed the view or given the focus to another view itself (a
    // refused edit shows its message box and comes back focused): what it chose stands.
    if (focused_ || Find(target.get()) < 0) return;
  }
  focused_ = target.get();
  target->SetFocus();
}

void CFocusGroup::KillFocus(CView* view) {
  if (view == nullptr || focused_.get() != view) return;
  const Ref<CView> old(view);
  focused_.reset();
  old->KillFocus();
}

void CFocusGroup::Clear() {
  // While the application is stopping, the focus is dropped without calling the view's handler.
  if (!GetUiApp().IsStopping()) {
    if (const Ref<CView> old = focused_.lock()) {
      focused_.reset();
      old->KillFocus();
    }
  }
  entries_.clear();
  members_.clear();
  // Needed again after the handler above, which may have focused another view.
  focused_.reset();
}

CView* CFocusGroup::FindFocusCandidate(FocusCandidate kind) {
  Prune();
  const int n = static_cast<int>(entries_.size());
  if (n == 0) return nullptr;
  const int focused = FocusedIndex();
  const auto first_focusable = [&](int from, int step) -> CView* {
    for (int i = from; i >= 0 && i < n; i += step) {
      if (entries_[i].focusable) return entries_[i].view.get();
    }
    return nullptr;
  };
  switch (kind) {
    case FocusCandidate::kOlder:
      // With entries A (focusable), B (not) and C (focused, index 2), the search starts at 1,
      // skips B and returns A. It does not wrap round at either end.
      return focused < 0 ? nullptr : first_focusable(focused - 1, -1);
    case FocusCandidate::kNewer:
      return focused < 0 ? nullptr : first_focusable(focused + 1, 1);
    case FocusCandidate::kOldest:
      // The oldest and newest entries are returned whatever their focusable flag says, unlike the
      // two focusable kinds below.
      return entries_.front().view.get();
    case FocusCandidate::kNewest:
      return entries_.back().view.get();
    case FocusCandidate::kLastFocusable:
      return first_focusable(n - 1, -1);
    case FocusCandidate::kFirstFocusable:
      return first_focusable(0, 1);
    case FocusCandidate::kFocused:
      return focused < 0 ? nullptr : entries_[focused].view.get();
    case FocusCandidate::kNone:
      break;
  }
  return nullptr;
}

void CFocusGroup::InsertRunAfter(CView* anchor, std::span<CView* const> views) {
  const int index = Find(anchor);
  if (views.empty() || index < 0) return;
  std::vector<Entry> run;
  for (CView* view : views) {
    // Views that are entries already keep their place and flag; new ones join as focusable. With
    // entries A, B, anchor A and views X, Y the order becomes A, X, Y, B.
    if (view != nullptr && Find(view) < 0) {
      run.push_back({WeakRef<CView>(view), view, true});
      members_.insert(view);
    }
  }
  entries_.insert(entries_.begin() + index + 1, run.begin(), run.end());
}

void CFocusGroup::RemoveRunAfter(CView* anchor, std::span<CView* const> views) {
  // The last view stands for the whole run: when it is no entry, nothing is removed. The others
  // need not be adjacent to the anchor, as each is looked up by itself.
  if (views.empty() || Find(anchor) < 0 || Find(views.back()) < 0) return;
  for (CView* view : views) {
    if (view == nullptr || view == anchor) continue;
    if (focused_.get() == view) KillFocus(view);
    // Looked up only after KillFocus, whose handler may have shifted the entries.
    if (const int index = Find(view); index >= 0) {
      entries_.erase(entries_.begin() + index);
      members_.erase(view);
    }
  }
}

void CFocusGroup::ReorderRun(std::span<CView* const> views) {
  Prune();
  if (entries_.empty() || views.empty()) return;
  std::vector<Entry> run;
  int first = static_cast<int>(entries_.size());
  for (CView* view : views) {
    const int index = Find(view);
    if (index < 0) continue;
    // The run lands where its earliest member stood. With entries A, B, C, D and views D, B, first
    // is min(3, 1) = 1; removing both leaves A, C, and inserting at 1 gives A, D, B, C.
    first = std::min(first, index);
    run.push_back(entries_[index]);
  }
  if (run.empty()) return;
  std::erase_if(entries_, [&](const Entry& e) {
    return std::any_of(run.begin(), run.end(), [&](const Entry& r) { return r.view.get() == e.view.get(); });
  });
  first = std::min(first, static_cast<int>(entries_.size()));
  entries_.insert(entries_.begin() + first, run.begin(), run.end());
}

}  // namespace kova::toolkit
