// The queue of package-list notices: linked by the HII notification (at the level of the code that changed the
// database), applied by the main loop between user actions.
#include <algorithm>

#include "engine/forms/form_parser.h"
#include "platform/tpl.h"

namespace kova::engine {

Status FormParser::QueueFormUpdate(PendingFormUpdate update) {
  std::list<PendingFormUpdate> node;
  node.push_back(std::move(update));
  const TplGuard raised(efi::kTplNotify);
  queue_.splice(queue_.end(), node);
  forms_changed_ = true;
  return Status::kSuccess;
}

void FormParser::DiscardPendingFormUpdates() {
  std::list<PendingFormUpdate> dropped;
  const TplGuard raised(efi::kTplNotify);
  dropped.swap(queue_);
  forms_changed_ = false;
}

// Each handle's notices become what its last state asks for: a list that is gone at the end is removed (when setup
// knows it), a list that is there at the end shows its last forms, replacing what setup showed of it.
void FormParser::CoalescePendingFormUpdates() {
  std::list<PendingFormUpdate> notices;
  {
    const TplGuard raised(efi::kTplNotify);
    notices.swap(queue_);
  }
  if (notices.empty()) return;
  std::vector<HiiHandleValue> order;
  for (const auto& notice : notices)
    if (std::find(order.begin(), order.end(), notice.handle) == order.end()) order.push_back(notice.handle);
  std::list<PendingFormUpdate> plan;
  for (const HiiHandleValue handle : order) {
    const PendingFormUpdate* last = nullptr;
    std::shared_ptr<const FormPackage> package;
    for (const auto& notice : notices) {
      if (notice.handle != handle) continue;
      last = &notice;
      if (notice.kind != PendingFormUpdate::Kind::kRemove) package = notice.package;
    }
    const bool known = std::any_of(rows_.begin(), rows_.empty() ? rows_.end() : rows_.end() - 1,
                                   [&](const PackageListItem& row) { return row.handle == handle && row.package; });
    const bool present = last->kind != PendingFormUpdate::Kind::kRemove;
    if (known) plan.push_back({handle, PendingFormUpdate::Kind::kRemove, nullptr});
    if (present) {
      plan.push_back({handle, known ? PendingFormUpdate::Kind::kAdd : PendingFormUpdate::Kind::kNew,
                      last->kind == PendingFormUpdate::Kind::kAdd && !last->package ? nullptr : package});
    }
  }
  const TplGuard raised(efi::kTplNotify);
  // Notices that arrived meanwhile stay behind the plan.
  plan.splice(plan.end(), queue_);
  queue_.swap(plan);
}

void FormParser::DrainPendingFormUpdates() {
  CoalescePendingFormUpdates();
  for (;;) {
    std::list<PendingFormUpdate> taken;
    {
      const TplGuard raised(efi::kTplNotify);
      if (queue_.empty()) break;
      taken.splice(taken.end(), queue_, queue_.begin());
    }
    PendingFormUpdate& update = taken.front();
    const bool removal_pending = reparse_ && pending_removal_;
    switch (update.kind) {
      case PendingFormUpdate::Kind::kNew:
        if (removal_pending) (void)FinishPackageListUpdates();
        (void)AddDynamicPackageList(update.handle, std::move(update.package));
        break;
      case PendingFormUpdate::Kind::kRemove:
        if (removal_pending) (void)FinishPackageListUpdates();
        (void)RemoveDynamicPackageList(update.handle);
        reparse_ = true;
        pending_removal_ = update.handle;
        break;
      case PendingFormUpdate::Kind::kAdd: {
        if (rows_.size() > 1) {
          auto package = update.package ? update.package
                                        : FindFormSetInPackageList(reinterpret_cast<efi::HiiHandle>(update.handle));
          if (package) {
            const auto row = std::find_if(rows_.begin(), rows_.end() - 1,
                                          [&](const PackageListItem& r) { return r.handle == update.handle; });
            if (row == rows_.end() - 1) {
              (void)AddDynamicPackageList(update.handle, std::move(package));
            } else {
              if (row->package) (void)RemoveDynamicPackageList(update.handle);
              reparse_ = true;
              const size_t index = static_cast<size_t>(row - rows_.begin());
              rows_[index].package = std::move(package);
              rows_[index].size = rows_[index].package->size();
              rows_[index].parsed = false;
              ReadFormSetClass(rows_[index]);
              const size_t old_count = work().variables.size();
              const Status status = ReparsePackageList(index);
              if (GetFormParserSeams().grow_variable_cache)
                GetFormParserSeams().grow_variable_cache(update.handle, old_count);
              if (status == Status::kSuccess) ++dynamic_page_count_;
              WriteDynamicPageCount();
            }
          }
        }
        reparse_ = false;
        (void)FinishPackageListUpdates();
        break;
      }
    }
  }
  forms_changed_ = false;
}

}  // namespace kova::engine
