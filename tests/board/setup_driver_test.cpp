#include "board/setup_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/config_strings.h"
#include "platform/efi/guids.h"
#include "platform/pool.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using board::SetupStore;

constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr efi::Guid kActionsGuid = {0x9C4E2B71, 0x3F8A, 0x4D65, {0xB0, 0xE9, 0x6A, 0x1D, 0x7C, 0x3F, 0x5E, 0x28}};

Bytes BoardPackageList() {
  std::ifstream file(KOVA_BOARD_PACKAGE_LIST, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SetupDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(board::InstallSetupDriver(BoardPackageList()), Status::kSuccess); }
  void TearDown() override { board::UninstallSetupDriver(); }

  std::u16string Header(const efi::Guid& guid, std::u16string_view name) {
    return BuildConfigHeader(guid, name, firmware_.protocols().DevicePathOf(board::SetupDriverHandle()));
  }
  std::optional<std::u16string> Extract(const std::u16string& request) {
    efi::HiiConfigRoutingProtocol* routing = firmware_.hii().routing();
    efi::Char16* progress = nullptr;
    PoolPtr<efi::Char16> results;
    if (IsError(routing->extract_config(routing, request.c_str(), &progress, results.Receive()))) return std::nullopt;
    return std::u16string(results.get());
  }
  Status Route(const std::u16string& configuration) {
    efi::HiiConfigRoutingProtocol* routing = firmware_.hii().routing();
    efi::Char16* progress = nullptr;
    return routing->route_config(routing, configuration.c_str(), &progress);
  }

  TestFirmware firmware_;
};

TEST_F(SetupDriver, ItsFormsDeclareTheSetupVariableAndTheOtherStores) {
  const auto stores = board::ReadDeclaredStores(BoardPackageList());
  ASSERT_TRUE(stores);
  const auto setup =
      std::find_if(stores->begin(), stores->end(), [](const SetupStore& s) { return s.name == u"Setup"; });
  ASSERT_NE(setup, stores->end());
  EXPECT_EQ(setup->guid, kSetupGuid);
  EXPECT_EQ(setup->size, 459);
  EXPECT_TRUE(setup->is_variable);
  const auto actions =
      std::find_if(stores->begin(), stores->end(), [](const SetupStore& s) { return s.name == u"SetupActions"; });
  ASSERT_NE(actions, stores->end());
  EXPECT_FALSE(actions->is_variable);
  EXPECT_NE(firmware_.hii().DriverOf(board::SetupPackageList()), nullptr);
}

TEST_F(SetupDriver, AValueRoutedToTheSetupVariableSurvivesAReset) {
  Bytes setup(459, 0);
  setup[10] = 0x01;
  firmware_.variables().Put(u"Setup", kSetupGuid, kVariableNonVolatileAccess, setup);
  const std::u16string header = Header(kSetupGuid, u"Setup");
  const auto before = Extract(header + u"&OFFSET=a&WIDTH=1");
  ASSERT_TRUE(before);
  EXPECT_EQ(*before, header + u"&OFFSET=a&WIDTH=1&VALUE=01");

  ASSERT_EQ(Route(header + u"&OFFSET=a&WIDTH=2&VALUE=0302"), Status::kSuccess);
  firmware_.PowerCycle();
  const auto stored = firmware_.variables().Read(u"Setup", kSetupGuid);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 459u);
  EXPECT_EQ((*stored)[10], 0x02);
  EXPECT_EQ((*stored)[11], 0x03);
}

TEST_F(SetupDriver, ABufferStoreIsKeptByTheDriverAndForeignStoresAreRefused) {
  const std::u16string actions = Header(kActionsGuid, u"SetupActions");
  ASSERT_EQ(Route(actions + u"&OFFSET=0&WIDTH=2&VALUE=0105"), Status::kSuccess);
  EXPECT_EQ(Extract(actions).value_or(u""), actions + u"&OFFSET=0&WIDTH=2&VALUE=0105");
  EXPECT_FALSE(firmware_.variables().Read(u"SetupActions", kActionsGuid));

  const struct {
    std::u16string configuration;
    Status status;
  } cases[] = {
      {Header(kSetupGuid, u"Other") + u"&OFFSET=0&WIDTH=1&VALUE=01", Status::kNotFound},
      {actions + u"&OFFSET=1&WIDTH=2&VALUE=0101", Status::kInvalidParameter},  // past the declared size
      {actions + u"&OFFSET=0&WIDTH=1", Status::kInvalidParameter},
  };
  for (const auto& c : cases) EXPECT_EQ(Route(c.configuration), c.status);
  EXPECT_EQ(Extract(actions).value_or(u""), actions + u"&OFFSET=0&WIDTH=2&VALUE=0105");
}

TEST(SetupDriverForms, MalformedPackageListsDeclareNothing) {
  Bytes list = BoardPackageList();
  ASSERT_GT(list.size(), 40u);
  Bytes long_header = list;
  long_header[16] = 0xFF;  // longer than the bytes
  long_header[19] = 0x7F;
  Bytes zero_package = list;
  zero_package[20] = zero_package[21] = zero_package[22] = 0;
  Bytes cut = list;
  cut.resize(list.size() / 2);
  StoreUnaligned<uint32_t>(cut.data() + 16, static_cast<uint32_t>(cut.size()));
  for (const Bytes& bad : {long_header, zero_package, cut, Bytes{1, 2, 3}}) {
    EXPECT_FALSE(board::ReadDeclaredStores(bad));
  }
}

}  // namespace
}  // namespace kova::test
