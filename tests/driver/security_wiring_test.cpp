#include "driver/security_wiring.h"

#include <gtest/gtest.h>

#include "engine/health/driver_health.h"
#include "engine/store/store_seams.h"
#include "platform/device_path.h"
#include "post/boot/boot_pages.h"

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

}  // namespace
}  // namespace kova::driver
