#include "engine/startup/browser_entry.h"

#include <gtest/gtest.h>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_seams.h"
#include "engine/tables/engine_tables.h"
#include "engine/tables/setup_data.h"
#include "platform/efi/form_browser.h"
#include "platform/firmware.h"
#include "tests/engine/fake_volume.h"
#include "tests/engine/setup_blob.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kForeignGuid = {0x0BADF00D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};

// What the seams saw.
int DriverInitRuns = 0;
int SetupStateRemovals = 0;
int FormCloseRuns = 0;
Status ConsoleResult = Status::kSuccess;

void CountDriverInit() { ++DriverInitRuns; }
void CountSetupStateRemoval() { ++SetupStateRemovals; }
void CountFormClose() { ++FormCloseRuns; }
Status RegisterConsoles() { return ConsoleResult; }

constexpr HookHandler kDriverInit[] = {CountDriverInit};
constexpr HookRow kHooks[] = {{HookId::kDriverInit, kDriverInit}};

class BrowserEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverInitRuns = SetupStateRemovals = FormCloseRuns = 0;
    ConsoleResult = Status::kSuccess;
    firmware_.SetImagePackageList(
        MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English", u"", u"Kova Setup", u"v1"})}));
    SetHookTable(kHooks);
    BrowserSeams seams;
    seams.register_console_notifications = RegisterConsoles;
    seams.uninstall_setup_state = CountSetupStateRemoval;
    seams.run_form_close_callbacks = CountFormClose;
    seams.post_front_end = &post_front_end_;
    seams.form_browser = &form_browser_;
    seams.logo_cleared = &logo_cleared_;
    SetBrowserSeams(seams);
  }

  // A driver that stays keeps its tables, setup data and strings for its life; the next test starts another.
  void TearDown() override {
    SetEngineTables(nullptr);
    ReleaseSetupData();
    SetOwnHiiHandle(nullptr);
  }

  static Bytes Blob() {
    SetupBlob blob;
    blob.pages = {{.form_id = 1}};
    blob.variables = {{u"Setup", 459}};
    return FakeVolume::GuidSection(kSetupDataGuid, blob.Build());
  }

  // Handles that carry any of the browser's interfaces, and the package lists registered.
  size_t Installed() {
    size_t count = firmware_.hii().handles().size();
    for (const efi::Guid& guid :
         {kPostFrontEndProtocolGuid, efi::FormBrowser2Protocol::kGuid, kLogoClearedProtocolGuid}) {
      count += firmware_.protocols().HandlesWith(guid).size();
    }
    return count;
  }

  TestFirmware firmware_;
  uint64_t post_front_end_ = 0, logo_cleared_ = 0;
  efi::FormBrowser2Protocol form_browser_{};
};

TEST_F(BrowserEntry, WithoutTheBlobTheDriverDoesNotStay) {
  const struct {
    const char* what;
    std::vector<Bytes> sections;
    Status status;
  } cases[] = {
      {"no section", {}, Status::kNotFound},
      {"only a foreign section", {FakeVolume::GuidSection(kForeignGuid, Blob())}, Status::kNotFound},
      {"a malformed blob", {FakeVolume::GuidSection(kSetupDataGuid, Bytes(40, 0))}, Status::kVolumeCorrupted},
  };
  for (const auto& c : cases) {
    FakeVolume volume(firmware_, c.sections);
    EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), c.status) << c.what;
    EXPECT_EQ(Installed(), 0u) << c.what;
    EXPECT_EQ(GetOwnHiiHandle(), nullptr) << c.what;
    EXPECT_EQ(DriverInitRuns, 0) << c.what;
    EXPECT_EQ(FormCloseRuns, 0) << "no tables, so no forms to close: " << c.what;
    EXPECT_TRUE(GetSetupDataBlob().empty()) << "no section kept: " << c.what;
  }
}

TEST_F(BrowserEntry, FindsTheBlobBehindAForeignSectionAndInstallsTheBrowser) {
  FakeVolume volume(firmware_, {FakeVolume::GuidSection(kForeignGuid, Bytes(64, 0xEE)), Blob()});
  PostStatus = 9;
  ASSERT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);

  ASSERT_NE(GetEngineTables(), nullptr);
  EXPECT_EQ(GetEngineTables()->pages().size(), 1u);
  EXPECT_EQ(GetEngineTables()->screen_text_ids().title_bar, 3);
  EXPECT_EQ(GetEngineTables()->screen_text_ids().menu_bar, 4);
  EXPECT_EQ(FetchHiiString(kOwnPackageList, 3, u"en-US").value_or(u"?"), u"Kova Setup");
  EXPECT_EQ(DriverInitRuns, 1);
  EXPECT_EQ(PostStatus, 0);

  const efi::Handle front_end = GetFrontEndHandle();
  ASSERT_NE(front_end, nullptr);
  EXPECT_EQ(firmware_.protocols().Find(front_end, kPostFrontEndProtocolGuid), &post_front_end_);
  EXPECT_EQ(firmware_.protocols().Find(front_end, efi::FormBrowser2Protocol::kGuid), &form_browser_);
  EXPECT_EQ(firmware_.protocols().Find(front_end, kLogoClearedProtocolGuid), &logo_cleared_);
}

TEST_F(BrowserEntry, AConsoleSetUpFailureTakesEverythingAway) {
  FakeVolume volume(firmware_, {Blob()});
  ConsoleResult = Status::kOutOfResources;
  EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kOutOfResources);
  EXPECT_EQ(Installed(), 0u);
  EXPECT_EQ(GetOwnHiiHandle(), nullptr);
  EXPECT_EQ(SetupStateRemovals, 1);
  EXPECT_EQ(GetEngineTables(), nullptr);
  EXPECT_TRUE(GetSetupDataBlob().empty()) << "the driver does not stay, so its setup data goes too";
}

TEST_F(BrowserEntry, AConsoleSetUpWarningIsPassedOnAndTheBrowserStays) {
  FakeVolume volume(firmware_, {Blob()});
  ConsoleResult = Status::kWarnStaleData;
  EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kWarnStaleData);
  EXPECT_NE(GetOwnHiiHandle(), nullptr);
  EXPECT_EQ(firmware_.protocols().Find(GetFrontEndHandle(), kPostFrontEndProtocolGuid), &post_front_end_);
  EXPECT_EQ(SetupStateRemovals, 0);
}

TEST_F(BrowserEntry, WithoutTheFontServiceTheStartStopsAndTakesItsStringsBack) {
  FakeVolume volume(firmware_, {Blob()});
  const auto font_handles = firmware_.protocols().HandlesWith(efi::HiiFontProtocol::kGuid);
  ASSERT_EQ(font_handles.size(), 1u);
  firmware_.protocols().UninstallProtocolInterface(font_handles[0], &efi::HiiFontProtocol::kGuid,
                                                   firmware_.hii().font());
  EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kNotFound);
  EXPECT_EQ(Installed(), 0u);
  EXPECT_EQ(GetEngineTables(), nullptr);
}

TEST_F(BrowserEntry, ALaterStartKeepsTheFirstFirmwareTables) {
  FakeVolume volume(firmware_, {});
  efi::SystemTable second = *firmware_.system_table();
  EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kNotFound);
  EXPECT_EQ(BrowserDriverEntry(firmware_.image_handle(), &second), Status::kNotFound);
  EXPECT_EQ(GetEngineFirmware().system_table, firmware_.system_table());
  EXPECT_EQ(GetSystemTable(), firmware_.system_table());
}

TEST_F(BrowserEntry, CleanUpClosesTheFormsOnlyWhenTablesExist) {
  EXPECT_EQ(BrowserCleanup(Status::kAborted), Status::kAborted);
  EXPECT_EQ(FormCloseRuns, 0);
  FakeVolume volume(firmware_, {Blob()});
  ASSERT_EQ(BrowserDriverEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);
  GetEngineTables()->InstallMergedTables(std::make_unique<TableSet>());
  EXPECT_EQ(BrowserCleanup(Status::kSuccess), Status::kSuccess);
  EXPECT_EQ(FormCloseRuns, 1);
  EXPECT_EQ(GetEngineTables()->pages().size(), 1u) << "back to the static tables";
}

}  // namespace
}  // namespace kova::test
