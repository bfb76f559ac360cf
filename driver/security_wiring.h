#pragma once
// Connects the boot manager's option tables, deletions and BBS priorities to the engine's store, the device paths'
// short texts to driver health, and the drive-password prompt and the boot pages' notices to the POST boxes.

#include "post/security/disk_security.h"

namespace kova::driver {

void ConnectBootPagesAndSecurity();

// The drive-password prompt in the POST flow's password box: an outside POST UI provider takes it over as it takes
// over the boot password's. A notice stays until Enter, as the boot password's "Invalid Password" does.
class PostFlowPasswordBox final : public post::DiskPasswordBox {
 public:
  void Open(uint16_t title_id, int width) override;
  void ShowPrompt(uint16_t above_id, uint16_t below_id) override;
  bool ReadMasked(post::TypedPassword& into) override;
  void ShowNotice(uint16_t text_id, bool wait) override;
  void Close() override;

 private:
  int width_ = 0;
  int column_ = 0;
  int row_ = 0;
};

}  // namespace kova::driver
