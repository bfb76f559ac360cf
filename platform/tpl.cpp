#include "platform/tpl.h"

namespace kova {

efi::Tpl CurrentTpl() {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return efi::kTplApplication;
  const efi::Tpl current = boot_services->raise_tpl(efi::kTplHighLevel);
  boot_services->restore_tpl(current);
  return current;
}

}  // namespace kova
