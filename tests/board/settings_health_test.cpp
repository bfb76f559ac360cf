#include "board/settings_health.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board/setup_driver.h"
#include "platform/efi/component_name.h"
#include "platform/efi/driver_health.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using S = efi::DriverHealthStatus;

constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;

class SettingsHealth : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream file(KOVA_BOARD_PACKAGE_LIST, std::ios::binary);
    const Bytes list(std::istreambuf_iterator<char>(file), {});
    ASSERT_EQ(board::InstallSetupDriver(list), Status::kSuccess);
    ASSERT_EQ(board::InstallSettingsHealth(), Status::kSuccess);
    health_ = HandleProtocol<efi::DriverHealthProtocol>(board::SettingsStoreHandle());
    ASSERT_NE(health_, nullptr);
  }
  void TearDown() override {
    board::UninstallSettingsHealth();
    board::UninstallSetupDriver();
  }
  S Status() {
    S status{};
    EXPECT_EQ(health_->get_health_status(health_, board::SettingsStoreHandle(), nullptr, &status, nullptr, nullptr),
              kova::Status::kSuccess);
    return status;
  }

  TestFirmware firmware_;
  efi::DriverHealthProtocol* health_ = nullptr;
};

TEST_F(SettingsHealth, ASetupVariableOfAnotherSizeIsRepairedByRemovingIt) {
  const struct {
    std::optional<size_t> stored;
    S status;
  } cases[] = {{std::nullopt, S::kHealthy}, {459, S::kHealthy}, {100, S::kRepairRequired}, {460, S::kRepairRequired}};
  for (const auto& c : cases) {
    (void)DeleteVariable(u"Setup", kSetupGuid);
    if (c.stored) firmware_.variables().Put(u"Setup", kSetupGuid, kVariableNonVolatileAccess, Bytes(*c.stored, 1));
    EXPECT_EQ(Status(), c.status) << c.stored.value_or(0);
    EXPECT_EQ(health_->repair(health_, board::SettingsStoreHandle(), nullptr, nullptr), kova::Status::kSuccess);
    EXPECT_EQ(Status(), S::kHealthy);
    EXPECT_EQ(firmware_.variables().Read(u"Setup", kSetupGuid).has_value(), c.status == S::kHealthy && c.stored);
  }
  S status{};
  EXPECT_EQ(health_->get_health_status(health_, firmware_.image_handle(), nullptr, &status, nullptr, nullptr),
            kova::Status::kUnsupported);
}

TEST_F(SettingsHealth, TheDriverAndItsControllerHaveEnglishNames) {
  auto* names = HandleProtocol<efi::ComponentName2Protocol>(board::SettingsStoreHandle());
  ASSERT_NE(names, nullptr);
  efi::Char16* name = nullptr;
  ASSERT_EQ(names->get_driver_name(names, "en", &name), kova::Status::kSuccess);
  EXPECT_EQ(std::u16string_view(name), u"Board Settings Store");
  ASSERT_EQ(names->get_controller_name(names, board::SettingsStoreHandle(), nullptr, "en-US", &name),
            kova::Status::kSuccess);
  EXPECT_EQ(std::u16string_view(name), u"Setup Variable");
  EXPECT_EQ(names->get_driver_name(names, "fr", &name), kova::Status::kUnsupported);
}

}  // namespace
}  // namespace kova::test
