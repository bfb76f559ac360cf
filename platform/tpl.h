#pragma once
// Raises the task priority level for a scope and restores the previous one when the scope ends.

#include "platform/firmware.h"

namespace kova {

class TplGuard {
 public:
  explicit TplGuard(efi::Tpl tpl) : previous_(GetBootServices()->raise_tpl(tpl)) {}
  TplGuard(const TplGuard&) = delete;
  TplGuard& operator=(const TplGuard&) = delete;
  ~TplGuard() { GetBootServices()->restore_tpl(previous_); }

  efi::Tpl previous() const { return previous_; }

 private:
  efi::Tpl previous_;
};

// The current level, found by raising to the highest and restoring at once.
efi::Tpl CurrentTpl();

}  // namespace kova
