#include "driver/security_wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/health/driver_health.h"
#include "engine/hii/string_width.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"
#include "gui/dialogs/confirmations.h"
#include "platform/device_path.h"
#include "platform/protocol.h"
#include "post/boot/boot_pages.h"
#include "post/boot/special_control.h"
#include "post/flow/post_front_end.h"
#include "post/screen/text_screen.h"
#include "post/security/disk_security.h"
#include "tests/firmware/test_firmware.h"

namespace kova::driver {
namespace {

TEST(SecurityWiring, TheStoreSeesTheBootTablesAndHealthGetsShortPathTexts) {
  ConnectBootPagesAndSecurity();
  const engine::StoreSeams& store = engine::GetStoreSeams();
  EXPECT_EQ(store.boot_options, post::BootOptionsForEngine);
  EXPECT_EQ(store.set_bbs_priority, post::SetBbsPriority);
  EXPECT_EQ(store.delete_removed_options, post::DeleteRemovedOptionVariables);
  EXPECT_EQ(store.restore_removed_options, post::RestoreRemovedOptions);
  const auto path = DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  ASSERT_TRUE(path);
  ASSERT_NE(engine::GetDriverHealthSeams().device_path_short_text, nullptr);
  EXPECT_EQ(engine::GetDriverHealthSeams().device_path_short_text(*path), u"\\EFI\\BOOT\\BOOTX64.EFI");
  engine::SetStoreSeams({});
  engine::SetDriverHealthSeams({});
  engine::SetTextAppSeams({});
  post::SetDiskPasswordBox(nullptr);
}

TEST(SecurityWiring, ATextFrontEndReachesTheDriveSecurityAndTheBbsPriorities) {
  ConnectBootPagesAndSecurity();
  const engine::TextAppSeams& text = engine::GetTextAppSeams();
  ASSERT_NE(text.disk_password_changed, nullptr);
  ASSERT_NE(text.move_bbs_priority, nullptr);
  EXPECT_EQ(text.refresh_disk_security, post::RefreshDiskSecurityStatus);
  engine::ControlRecord password;
  password.variable_index = engine::variable_index::kPasswords;
  EXPECT_EQ(text.disk_password_changed(password, u"secret"), Status::kUnsupported)
      << "a setup password is no drive's: the cache takes it";
  // A drive's password question asks the drive security, which has no drive record here.
  ASSERT_NE(text.disk_password_control, nullptr);
  engine::ControlRecord drive;
  drive.variable_index = engine::variable_index::kDiskSecurity;
  EXPECT_EQ(text.disk_password_control(drive, std::nullopt), Status::kNotFound);
  EXPECT_EQ(text.disk_password_control(drive, u"SECRET"), Status::kNotFound);
  engine::ControlRecord priority;
  priority.variable_index = engine::variable_index::kLegacyDevOrder;
  EXPECT_EQ(text.move_bbs_priority(priority, true).status(), Status::kNotFound) << "no cached order to move in";
  // Its special references run the boot manager's actions, with the graphical setup's action table.
  EXPECT_EQ(text.special_control, post::HandleSpecialControl);
  EXPECT_EQ(post::GetSpecialControlSeams().run_action, gui::RunSetupAction);
  engine::SetTextAppSeams({});
  post::SetSpecialControlSeams({});
}

// An outside POST UI provider that records what the drive-password box asks of it.
struct Provider {
  static inline std::vector<std::string> calls;
  static Status EFIAPI Box(uint16_t title_id, uint64_t width, uint64_t* column, uint64_t* row) {
    calls.push_back("box " + std::to_string(title_id) + " " + std::to_string(width));
    *column = 20;
    *row = 12;
    return Status::kSuccess;
  }
  static Status EFIAPI Line(uint64_t, uint16_t id, uint64_t column, uint64_t row, bool wait) {
    calls.push_back("line " + std::to_string(id) + " at " + std::to_string(column) + "," + std::to_string(row) +
                    (wait ? " wait" : ""));
    return Status::kSuccess;
  }
  static Status EFIAPI Masked(char16_t* buffer, uint64_t maximum, uint64_t, uint64_t row) {
    calls.push_back("read " + std::to_string(maximum) + " at row " + std::to_string(row));
    const std::u16string typed = u"secret";
    std::copy(typed.begin(), typed.end(), buffer);
    buffer[typed.size()] = u'\0';
    return Status::kSuccess;
  }
};

// The drive-password prompt goes through the POST flow's password box, which a POST UI provider takes over.
TEST(SecurityWiring, TheDrivePasswordIsAskedInThePostFlowsPasswordBox) {
  test::TestFirmware firmware;
  // Static: the front end keeps the provider that it found.
  static post::PostUiProviderProtocol provider{};
  provider.password_box = Provider::Box;
  provider.password_prompt_line = Provider::Line;
  provider.masked_input = Provider::Masked;
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &provider), Status::kSuccess);
  Provider::calls.clear();

  PostFlowPasswordBox box;
  box.Open(300, 40);
  box.ShowPrompt(159, 162);
  post::TypedPassword typed;
  ASSERT_TRUE(box.ReadMasked(typed));
  EXPECT_EQ(typed.text(), u"secret");
  box.ShowNotice(20, false);
  EXPECT_EQ(Provider::calls, (std::vector<std::string>{"box 300 40", "line 159 at 20,11", "line 162 at 20,13",
                                                       "read 32 at row 12", "line 20 at 20,12 wait"}));
  UninstallProtocol(handle, &provider);
}

// A locked drive whose user password is SECRET.
struct LockedDrive {
  static inline bool locked = true;
  static Status EFIAPI Status_(board::DiskSecurityProtocol*, uint16_t* status) {
    *status =
        board::disk_status::kSupported | board::disk_status::kEnabled | (locked ? board::disk_status::kLocked : 0);
    return Status::kSuccess;
  }
  static Status EFIAPI Unlock(board::DiskSecurityProtocol*, board::DiskPassword, const uint8_t* password) {
    if (std::string_view(reinterpret_cast<const char*>(password)) != "SECRET") return Status::kAccessDenied;
    locked = false;
    return Status::kSuccess;
  }
  static Status EFIAPI Flags(board::DiskSecurityProtocol*, uint32_t* flags) {
    *flags = board::disk_password_flags::kUserSet;
    return Status::kSuccess;
  }
};

// On the text screen: a wrong password, its notice until Enter, then the right one.
TEST(SecurityWiring, ADrivePasswordIsTypedIntoThePostFlowsBox) {
  test::TestFirmware firmware;
  board::DiskSecurityProtocol security{};
  security.get_status = LockedDrive::Status_;
  security.unlock = LockedDrive::Unlock;
  security.get_password_flags = LockedDrive::Flags;
  LockedDrive::locked = true;
  post::DiskSecurityRecord record;
  record.security = &security;
  record.locked = true;
  PostFlowPasswordBox box;
  post::SetDiskPasswordBox(&box);
  uint64_t at = 100;
  for (const std::u16string line : {u"wrong\r", u"\r", u"secret\r"}) {
    firmware.events().At(at, [&firmware, line] { firmware.keyboard().Type(line); });
    at += 100;
  }
  EXPECT_EQ(post::PromptDiskPassword(0, record), Status::kSuccess);
  EXPECT_FALSE(LockedDrive::locked);
  post::SetDiskPasswordBox(nullptr);
  post::GetTextScreen() = post::TextScreen();
  engine::ReleaseGlyphWidthCache();
}

struct FrontEnd {
  static inline std::vector<std::u16string> shown;
  static Status EFIAPI MessageBox(const char16_t*, const char16_t* message, uint8_t, uint8_t* pressed) {
    shown.emplace_back(message);
    *pressed = 0;
    return Status::kSuccess;
  }
};

// A refusal from setup is told in the POST front end's message box, the graphical one while setup runs.
TEST(SecurityWiring, ARefusalIsToldInTheFrontEndsMessageBox) {
  test::TestFirmware firmware;
  FrontEnd::shown.clear();
  post::PostFrontEndProtocol front_end{};
  front_end.message_box = FrontEnd::MessageBox;
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &front_end), Status::kSuccess);
  ConnectBootPagesAndSecurity();
  // No drive has a record: setting a password is refused with the notice.
  EXPECT_EQ(post::SetDiskPassword(0, u"new", true), Status::kNotFound);
  EXPECT_EQ(FrontEnd::shown.size(), 1u);
  UninstallProtocol(handle, &front_end);
  engine::SetStoreSeams({});
  engine::SetDriverHealthSeams({});
  post::SetDiskPasswordBox(nullptr);
  post::SetDiskSecurityMessage(nullptr);
  post::SetBootPagesMessageBox(nullptr);
}

}  // namespace
}  // namespace kova::driver
