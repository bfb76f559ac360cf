#include "driver/security_wiring.h"

#include <gtest/gtest.h>

#include "engine/health/driver_health.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"
#include "platform/device_path.h"
#include "post/boot/boot_pages.h"
#include "post/security/disk_security.h"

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
  engine::ControlRecord priority;
  priority.variable_index = engine::variable_index::kLegacyDevOrder;
  EXPECT_EQ(text.move_bbs_priority(priority, true).status(), Status::kNotFound) << "no cached order to move in";
  engine::SetTextAppSeams({});
}

}  // namespace
}  // namespace kova::driver
