#pragma once
// Raises the task priority level for a scope and restores the previous one when the scope ends.

#include "platform/firmware.h"

namespace kova {

class TplGuard {
 public:
  explicit TplGuard(efi::Tpl tpl) : boot_services_(GetBootServices()) {
    if (boot_services_) previous_ = boot_services_->raise_tpl(tpl);
  }
  TplGuard(const TplGuard&) = delete;
  TplGuard& operator=(const TplGuard&) = delete;
  ~TplGuard() {
    if (boot_services_) boot_services_->restore_tpl(previous_);
  }

  efi::Tpl previous() const { return previous_; }

 private:
  efi::BootServices* boot_services_;
  efi::Tpl previous_ = efi::kTplApplication;
};

// The current level, found by raising to the highest and restoring at once.
efi::Tpl CurrentTpl();

}  // namespace kova
