#pragma once
// The focusable views of the shown page in focus order (oldest first), the focused one, and the routing of keys:
// to the focused view, then up its ancestors until one takes the key.

#include <unordered_set>
#include <vector>

#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"

namespace kova::toolkit {

class CFocusGroup final : public CKeyListener {
 public:
  void DispatchKey(EngineAction action) override;
  // Adds the view as the newest entry, or updates its flag when it is one already; null is ignored.
  void Add(CView* view, bool focusable) override;
  void FocusFirst() override;
  void ReorderRun(std::span<CView* const> views) override;
  void InsertRunAfter(CView* anchor, std::span<CView* const> views) override;
  void RemoveRunAfter(CView* anchor, std::span<CView* const> views) override;
  void Clear() override;
  void EnsureFocus() override;
  void SetFocus(CView* view) override;
  void KillFocus(CView* view) override;
  CView* FindFocusCandidate(FocusCandidate kind) override;

  CView* focused() const { return focused_.get(); }
  // Live entries, oldest first.
  int size();
  bool Contains(const CView* view) { return Find(view) >= 0; }

 private:
  struct Entry {
    WeakRef<CView> view;
    const CView* address;  // the key in members_, kept after the view is gone
    bool focusable = true;
  };
  // Index of the view's entry, searching from the newest; -1 when it is none. Drops entries of destroyed views.
  int Find(const CView* view);
  void Prune();
  int FocusedIndex();

  std::vector<Entry> entries_;
  std::unordered_set<const CView*> members_;
  WeakRef<CView> focused_;
};

}  // namespace kova::toolkit
