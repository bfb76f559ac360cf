/*
 * Runs the driver's entry point on a fake firmware and checks what it leaves behind on handles, in
 * string lists, in variables and in the font table. The first tests give it a volume without setup
 * data, so it fails early with kNotFound; the BoardStart tests give it a full board and look at a
 * successful start and at a late failure. The firmware is made before the volume that is built on
 * it. Browser, POST flow and setup data live outside the firmware object, so BoardStart's TearDown
 * releases them after every test.
 */
#include "driver/driver_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "SkPaint.h"
#include "board/console_control.h"
#include "engine/browser/form_browser.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/setup_data.h"
#include "platform/efi/form_browser.h"
#include "platform/protocol.h"
#include "post/dialogs/setup_state.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"
#include "tests/engine/fake_volume.h"
#include "tests/engine/setup_blob.h"
#include "toolkit/files/file_stream.h"
#include "toolkit/text/font_table.h"

namespace kova::test {
namespace {

// Marks a section that is not the setup data, so that a volume can hold something and still lack
// what the driver looks for.
constexpr efi::Guid kForeignGuid = {0x0BADF00D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};

// The volume does hold a section, only under another GUID, so the search has to go by the GUID and
// not take the first section it meets. After the failure neither a package list nor one of the
// three interfaces may remain.
TEST(DriverImageEntry, WithoutTheBlobTheDriverLeavesNothingInstalled) {
  TestFirmware firmware;
  firmware.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English"})}));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(kForeignGuid, Bytes(80, 0))});
  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_TRUE(firmware.hii().handles().empty());
  for (const efi::Guid& guid :
       {engine::kPostFrontEndProtocolGuid, efi::FormBrowser2Protocol::kGuid, engine::kLogoClearedProtocolGuid}) {
    EXPECT_TRUE(firmware.protocols().HandlesWith(guid).empty());
  }
}

TEST(DriverImageEntry, ADriverThatDoesNotStayReleasesItsTypefacesOnce) {
  TestFirmware firmware;
  FakeVolume volume(firmware, {});
  std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
  const std::vector<char> font(std::istreambuf_iterator<char>(file), {});
  const sk_sp<SkTypeface> typeface = toolkit::TypefaceFromMemory(font.data(), font.size());
  ASSERT_NE(typeface, nullptr);
  // The table now holds a second reference beside the test's own. When the failed start empties
  // the table the count drops back to one, which is what unique() reports below.
  toolkit::GetFontTable().Add(efi::Guid{}, typeface);

  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_TRUE(toolkit::GetFontTable().entries().empty());
  EXPECT_TRUE(typeface->unique()) << "nothing but the test holds it";

  // The same typeface goes in again before a second failed start. This time the entry must
  // survive, so the test clears the table itself and leaves nothing for later tests.
  toolkit::GetFontTable().Add(efi::Guid{}, typeface);
  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_EQ(toolkit::GetFontTable().entries().size(), 1u) << "released on the first failure only";
  toolkit::GetFontTable().Clear();
}

// Takes the place of the boot service that registers protocol notifications, with the same
// signature, and refuses every request.
Status EFIAPI RefuseNotify(const efi::Guid*, efi::Event, void**) { return Status::kOutOfResources; }

// A board with its consoles, its own form browser already installed, and an OS that asked for setup.
class BoardStart : public ::testing::Test {
 protected:
  void SetUp() override {
    firmware_.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English"})}));
    SetupBlob blob;
    blob.pages = {{.form_id = 1}};
    blob.variables = {{u"Setup", 459}};
    volume_.emplace(firmware_, std::vector<Bytes>{FakeVolume::GuidSection(engine::kSetupDataGuid, blob.Build())});
    // The handle is null at this point, so the firmware creates a new one for the earlier browser.
    // That keeps it apart from the driver's front-end handle, and the start has something to
    // displace.
    ASSERT_EQ(InstallProtocol(&prior_handle_, &prior_browser_), Status::kSuccess);
    ASSERT_EQ(board::InstallConsoleControl(), Status::kSuccess);
    // Bit 0 of OsIndications is the UEFI request to boot to the firmware's user interface. The
    // variable is 64 bits wide, hence the 8 bytes.
    const uint64_t boot_to_setup = 1;
    firmware_.variables().Put(u"OsIndications", 7, ByteView(reinterpret_cast<const uint8_t*>(&boot_to_setup), 8));
  }
  // This also runs after a start that failed, so the three releases have to cope with a driver
  // that did not stay.
  void TearDown() override {
    (void)engine::BrowserCleanup(Status::kSuccess);
    post::ReleasePostFlow();
    engine::ReleaseSetupData();
  }

  Status Start() { return driver::DriverImageEntry(firmware_.image_handle(), firmware_.system_table()); }
  std::vector<efi::Handle> HandlesWith(const efi::Guid& guid) { return firmware_.protocols().HandlesWith(guid); }
  // A missing variable and one of another size both come back as nullopt, so a caller can't
  // mistake either for a stored zero.
  std::optional<uint64_t> Read64(std::u16string_view name) {
    const auto value = firmware_.variables().Read(name);
    if (!value || value->size() != sizeof(uint64_t)) return std::nullopt;
    uint64_t result = 0;
    std::memcpy(&result, value->data(), sizeof(result));
    return result;
  }

  TestFirmware firmware_;
  // Optional because the volume can be built only once SetUp has made the blob. Being declared
  // after the firmware, it is destroyed before it.
  std::optional<FakeVolume> volume_;
  efi::FormBrowser2Protocol prior_browser_{};
  efi::Handle prior_handle_ = nullptr;
};

TEST_F(BoardStart, TheBrowserTakesTheOtherOnesPlaceAndTheBoardsStartUpHookRuns) {
  ASSERT_EQ(Start(), Status::kSuccess);

  const efi::Handle front_end = engine::GetFrontEndHandle();
  ASSERT_NE(front_end, nullptr);
  // Comparing the whole list checks two things at once: the new browser sits on the front-end
  // handle, and no other handle still carries the protocol.
  EXPECT_EQ(HandlesWith(efi::FormBrowser2Protocol::kGuid), std::vector<efi::Handle>{front_end})
      << "the other form browser is gone";
  EXPECT_EQ(firmware_.protocols().Find(front_end, efi::FormBrowser2Protocol::kGuid), engine::GetFormBrowser2());
  EXPECT_EQ(firmware_.protocols().Find(front_end, engine::kPostFrontEndProtocolGuid), &post::GetPostFrontEnd());
  EXPECT_EQ(firmware_.protocols().Find(front_end, engine::kLogoClearedProtocolGuid), &post::GetLogoCleared());

  // The driver-init hook: the POST side's default, then the setup-state interface on a handle of its own.
  const auto setup_state = HandlesWith(post::SetupStateProtocol::kGuid);
  ASSERT_EQ(setup_state.size(), 1u);
  EXPECT_NE(setup_state[0], front_end);
  // Only bit 0 is tested, as other supported indications may be set beside it. A missing variable
  // counts as 0 and fails.
  EXPECT_EQ(Read64(u"OsIndicationsSupported").value_or(0) & 1, 1u) << "booting to setup is offered";
  // The variable must still exist with the value 0; had it been deleted, Read64 would give
  // nullopt, which is not equal to 0.
  EXPECT_EQ(Read64(u"OsIndications"), 0u) << "the request for setup is taken once";
  const auto boot_flow = firmware_.variables().Read(u"BootFlow", post::kBootFlowVariableGuid);
  ASSERT_TRUE(boot_flow && boot_flow->size() == 4);
  EXPECT_EQ((*boot_flow)[0], post::boot_flow::kFirmwareUi);

  // The consoles were there: the POST screen stands and its hot keys are polled.
  EXPECT_TRUE(post::GetPostFlow().post_screen_started);
  EXPECT_TRUE(post::GetPostFlow().post_key_timer);
}

// Texts draw even on a board whose volume holds no font of the setup: the driver carries one of its own, under the
// built-in file name that the toolkit falls back to.
TEST_F(BoardStart, TheDriverCarriesItsOwnTypeface) {
  ASSERT_EQ(Start(), Status::kSuccess);
  // The fixture's volume holds nothing but the setup data, so a file found under this name can't
  // have come from there.
  const std::unique_ptr<toolkit::CFileStream> file = toolkit::CFileStream::Open(toolkit::kBuiltInFontName);
  ASSERT_NE(file, nullptr);
  const sk_sp<SkTypeface> typeface = toolkit::TypefaceFromMemory(file->memory().data(), file->memory().size());
  ASSERT_NE(typeface, nullptr);
  SkPaint paint;
  paint.setTypeface(typeface);
  paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  for (const std::u16string_view text : {u"Save & Exit", u"Paramètres", u"Einstellungen öffnen", u"Настройки"}) {
    // Skia takes the text's length in bytes, not characters: the 11 characters of "Save & Exit"
    // are passed as 22 bytes.
    EXPECT_TRUE(paint.containsText(text.data(), text.size() * sizeof(char16_t)))
        << "a glyph for every character of a text of its languages";
  }
}

TEST_F(BoardStart, WithoutTheConsoleNotificationsTheDriverDoesNotStay) {
  efi::BootServices* boot = firmware_.system_table()->boot_services;
  const auto register_notify = boot->register_protocol_notify;
  boot->register_protocol_notify = RefuseNotify;
  // EXPECT and not ASSERT, so that the real service is put back even when this check fails.
  EXPECT_EQ(Start(), Status::kOutOfResources);
  boot->register_protocol_notify = register_notify;

  // The browser that SetUp installed counts too: its GUID is in the list, so the failed start is
  // not expected to bring it back.
  for (const efi::Guid& guid : {engine::kPostFrontEndProtocolGuid, efi::FormBrowser2Protocol::kGuid,
                                engine::kLogoClearedProtocolGuid, post::SetupStateProtocol::kGuid}) {
    EXPECT_TRUE(HandlesWith(guid).empty());
  }
  EXPECT_TRUE(firmware_.hii().handles().empty()) << "its strings went with it";
}

}  // namespace
}  // namespace kova::test
