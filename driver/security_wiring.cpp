#include "driver/security_wiring.h"

#include <array>
#include <optional>
#include <string_view>

#include "engine/health/driver_health.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"
#include "gui/dialogs/confirmations.h"
#include "platform/device_path.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/boot/device_names.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/special_control.h"
#include "post/dialogs/post_dialogs.h"
#include "post/flow/password_prompt.h"
#include "post/flow/post_front_end.h"
#include "post/screen/text_screen.h"
#include "post/security/disk_security.h"

namespace kova::driver {
namespace {

// The installed POST front-end interface's message box: the graphical setup's own while it runs.
void ShowFrontEndMessage(std::u16string_view title, std::u16string_view text) {
  auto* front_end = LocateProtocol<post::PostFrontEndProtocol>();
  if (front_end == nullptr || front_end->message_box == nullptr) return;
  const std::u16string title_text(title);
  const std::u16string message(text);
  uint8_t pressed = post::kNoButtonChosen;
  (void)front_end->message_box(title_text.c_str(), message.c_str(), post::kBoxOk, &pressed);
}

void ShowDiskSecurityRefusal(std::u16string_view text) { ShowFrontEndMessage(u"", text); }

}  // namespace

void PostFlowPasswordBox::Open(uint16_t title_id, int width) {
  width_ = width;
  post::DrawPasswordBox(title_id, width, &column_, &row_);
}

// The box has one free row above the input line and one below it.
void PostFlowPasswordBox::ShowPrompt(uint16_t above_id, uint16_t below_id) {
  post::ShowPasswordPrompt(width_, above_id, column_, row_ - 1, false);
  post::ShowPasswordPrompt(width_, below_id, column_, row_ + 1, false);
}

bool PostFlowPasswordBox::ReadMasked(post::TypedPassword& into) {
  std::array<char16_t, board::kDiskPasswordBytes + 1> typed{};
  const Status status = post::ReadMaskedString(typed, board::kDiskPasswordBytes, column_, row_);
  into.Wipe();
  if (status == Status::kSuccess) {
    for (size_t i = 0; i < board::kDiskPasswordBytes && typed[i] != u'\0'; ++i) into.Append(typed[i]);
  }
  SecureZero(typed.data(), sizeof(typed));
  return status == Status::kSuccess;
}

// In the input line, which the next entry clears: a notice shown there must wait for Enter to be read at all.
void PostFlowPasswordBox::ShowNotice(uint16_t text_id, bool /*wait*/) {
  post::ShowPasswordPrompt(width_, text_id, column_, row_, true);
}

void PostFlowPasswordBox::Close() {
  post::TextScreen& screen = post::GetTextScreen();
  if (!screen.ready()) return;
  screen.ClearTextScreen();
  screen.Flush();
}

void ConnectBootPagesAndSecurity() {
  engine::StoreSeams seams = engine::GetStoreSeams();
  seams.boot_options = post::BootOptionsForEngine;
  seams.driver_options = post::DriverOptionsForEngine;
  seams.selected_boot_option = post::SelectedLegacyOption;
  seams.reselect_boot_option = post::ReselectLegacyGroup;
  seams.set_bbs_priority = post::SetBbsPriority;
  seams.sort_legacy_groups = [](ByteView defaults) {
    return post::SortLegacyGroupsByBootOrder(defaults, post::GetBootOptionTables().boot());
  };
  seams.delete_removed_options = post::DeleteRemovedOptionVariables;
  seams.restore_removed_options = post::RestoreRemovedOptions;
  engine::SetStoreSeams(seams);

  // Driver health names a driver without a name by its device's short path.
  engine::DriverHealthSeams health = engine::GetDriverHealthSeams();
  health.device_path_short_text = [](const DevicePath& path) { return post::DevicePathToShortText(path.bytes()); };
  engine::SetDriverHealthSeams(health);

  // A text front end that a board assembles moves the BBS priorities and sets drive passwords as setup does.
  engine::TextAppSeams text = engine::GetTextAppSeams();
  text.move_bbs_priority = [](const engine::ControlRecord& control, bool up) -> Result<uint16_t> {
    const auto cached = engine::CacheCopyBuffer(control.variable_index);
    if (!cached) return Status::kNotFound;
    return post::MoveBbsPriority(*cached, engine::IfrVarOffset(control), up);
  };
  text.disk_password_control = [](const engine::ControlRecord& control, std::optional<std::u16string_view> typed) {
    return post::DiskPasswordControlAction(engine::IfrVarOffset(control), typed.value_or(u""), typed.has_value());
  };
  text.disk_password_changed = [](const engine::ControlRecord& control, std::u16string_view password) {
    return post::DiskPasswordControlSet(control.variable_index, engine::IfrVarOffset(control), password);
  };
  text.refresh_disk_security = post::RefreshDiskSecurityStatus;
  text.special_control = post::HandleSpecialControl;
  engine::SetTextAppSeams(text);
  // Its special references run the rows of the graphical setup's action table.
  post::SetSpecialControlSeams({.run_action = gui::RunSetupAction});

  // Deletions and refusals are told in the POST front end's message box.
  post::SetBootPagesMessageBox(ShowFrontEndMessage);
  post::SetDiskSecurityMessage(ShowDiskSecurityRefusal);
  static PostFlowPasswordBox password_box;
  post::SetDiskPasswordBox(&password_box);
}

}  // namespace kova::driver
