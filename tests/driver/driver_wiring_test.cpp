/*
 * Checks that the engine's seams are filled with functions that reach the right state on the POST,
 * store and parser side. Two tests call the connecting functions directly; the other two start the
 * whole driver on a volume with setup data, add a second driver's forms, parse them and follow
 * their questions through the variable cache, the conditions and the callbacks. The order matters:
 * the start fills the seams, parsing then creates the control records, and the clean-up takes the
 * parser away again. Seams, cache and POST flow are process-wide, so the tests reset or release
 * what they changed.
 */
#include <gtest/gtest.h>

#include "driver/driver_entry.h"
#include "driver/gui_wiring.h"
#include "driver/post_wiring.h"
#include "driver/store_wiring.h"
#include "engine/browser/form_browser.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/route_state.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/setup_data.h"
#include "engine/text/setup_app.h"
#include "fixtures/driver/wiring_forms.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"
#include "tests/engine/fake_volume.h"

namespace kova::test {
namespace {

constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};
// Names the second driver's package list; the GUID after it is the vendor GUID under which that
// driver's variable WireConfig is stored.
constexpr efi::Guid kDriverListGuid = {0x6D1E2F30, 0x4152, 0x4637, {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0x01, 0x01}};
constexpr efi::Guid kStoreGuid = {0x6D1E2F30, 0x4152, 0x4637, {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0x01, 0x03}};

// Question ids are unique only within one driver's forms, so the package list's handle has to
// match as well. The result points into the engine's control table and is null when no record
// matches; don't use it after the clean-up.
const engine::ControlRecord* FindQuestion(efi::HiiHandle list, uint16_t question_id) {
  for (const engine::ControlRecord& control : *engine::GetEngineTables()->controls()) {
    if (control.hii_handle == reinterpret_cast<engine::HiiHandleValue>(list) && control.question_id == question_id)
      return &control;
  }
  return nullptr;
}

// Reads a question's value from the cache, not from the firmware's store. The buffer holds two
// bytes, so this suits questions up to that width and not the six-byte ordered list. The bytes are
// joined low byte first: {7, 0} gives 7, and a one-byte question leaves the high half at 0.
uint16_t CachedValue(const engine::ControlRecord& control) {
  const auto storage = engine::GetTraversalSeams().storage_of(control);
  EXPECT_TRUE(storage.has_value());
  uint8_t bytes[2] = {};
  EXPECT_EQ(engine::CacheGetBytes(storage->variable, storage->offset, MutableByteView(bytes, storage->width)),
            Status::kSuccess);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// A text-mode front end that a board runs: the engine's clean-up lets it go, unless the clean-up comes from a
// power-on flow nested inside it; a discard or loaded defaults make it draw again.
TEST(DriverWiring, TheCleanUpAndTheStoreReachATextFrontEnd) {
  TestFirmware firmware;
  driver::ConnectPostFlow();
  driver::ConnectVariableCache();
  engine::SetupApp app;
  engine::SetSetupApp(&app);
  // Any count above one stands for a nested flow here. The clean-up then keeps the application but
  // still resets its exit result from kSaved to kNone.
  post::GetPostFlow().nesting_count = 3;
  app.exit_result = engine::ExitResult::kSaved;
  (void)engine::BrowserCleanup(Status::kSuccess);
  EXPECT_EQ(engine::GetSetupApp(), &app);
  EXPECT_EQ(app.exit_result, engine::ExitResult::kNone);

  const auto refresh = engine::GetStoreSeams().refresh_text_application;
  ASSERT_NE(refresh, nullptr);
  // Cleared first, so that the flag seen afterwards can only come from the refresh.
  app.redraw = false;
  refresh(false);
  EXPECT_TRUE(app.redraw);

  // With the count at one the clean-up comes from the outermost flow and drops the pointer. The
  // application lives on this test's stack, so the engine must not keep it past the end.
  post::GetPostFlow().nesting_count = 1;
  (void)engine::BrowserCleanup(Status::kSuccess);
  EXPECT_EQ(engine::GetSetupApp(), nullptr);
  post::GetPostFlow().nesting_count = 0;
}

TEST(DriverWiring, EnteringSetupStopsTheHotKeyPollAndRewritesTheVersionLine) {
  TestFirmware firmware;
  // Starts from an empty set, so each function found below was put there by one of the two
  // connecting calls. The test checks only that they are present and calls none of them.
  engine::SetBootScreenSeams({});
  driver::ConnectPostFlow();
  driver::ConnectGraphicalSetup();
  const engine::BootScreenSeams& seams = engine::GetBootScreenSeams();
  EXPECT_NE(seams.start_graphical_setup, nullptr);
  EXPECT_NE(seams.stop_post_key_timer, nullptr);
  EXPECT_NE(seams.refresh_version_line, nullptr);
  EXPECT_NE(seams.show_notice, nullptr);
  EXPECT_NE(seams.select_text_mode, nullptr);
  EXPECT_NE(seams.set_display_mode_1024, nullptr);
  engine::SetBootScreenSeams({});
}

// After the start, the parser reads another driver's forms; its questions take their values from the variable cache
// and its conditions are judged on them, and the driver's clean-up gives the parsed tables back.
TEST(DriverWiring, AnotherDriversFormsAreParsedReadFromTheCacheAndJudged) {
  TestFirmware firmware;
  firmware.SetImagePackageList(
      MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English", u"", u"Kova Setup", u"v1"})}));
  const Bytes setup_data(std::begin(wiring_forms::kSetupData), std::end(wiring_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  // The first two bytes are the number, 7, and the byte at offset 2 is the box, 1. The checks on
  // offset, width and cached value below follow from this layout.
  const uint8_t stored[] = {7, 0, 1, 0};
  firmware.variables().Put(u"WireConfig", kStoreGuid, 7, stored);
  const auto driver = firmware.AddFormDriver(MakePackageList(
      kDriverListGuid, {Bytes(std::begin(wiring_forms::kDriverForms), std::end(wiring_forms::kDriverForms)),
                        MakeStringPackage("en-US", {u"Drv", u"Help", u"Page", u"Number", u"", u"Box", u""})}));

  ASSERT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  ASSERT_NE(engine::GetStoreSeams().parse_form_packages, nullptr);
  // The start alone doesn't read the second driver's forms; this call does, and the lookups after
  // it depend on the records it creates.
  ASSERT_EQ(engine::GetStoreSeams().parse_form_packages(), Status::kSuccess);

  const engine::ControlRecord* number = FindQuestion(driver.hii, 20);
  const engine::ControlRecord* box = FindQuestion(driver.hii, 21);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(engine::GetStoreSeams().question_offset(*box), uint16_t{2});
  EXPECT_EQ(engine::GetStoreSeams().storage_width(*number), 2);
  EXPECT_EQ(engine::GetStoreSeams().question_maximum(*number), 100);
  // An ordered list's value is its entries' width times its most entries, whatever its defaults.
  const engine::ControlRecord* list = FindQuestion(driver.hii, 23);
  ASSERT_NE(list, nullptr);
  const auto list_storage = engine::GetTraversalSeams().storage_of(*list);
  ASSERT_TRUE(list_storage.has_value());
  EXPECT_EQ(list_storage->offset, 4);
  EXPECT_EQ(list_storage->width, 6);
  ASSERT_NE(engine::GetStoreSeams().password_needs_encoding, nullptr);
  EXPECT_FALSE(engine::GetStoreSeams().password_needs_encoding(*number)) << "only the two password variables are";
  EXPECT_EQ(CachedValue(*number), 7) << "the cache grew to the driver's variable and read its store";
  EXPECT_EQ(CachedValue(*box) & 0xFF, 1);
  EXPECT_EQ(engine::GetControlCondition(*box), engine::ControlCondition::kSuppressed);

  // Changes the number from 7 to 8 in the cache alone, while the firmware's variable keeps 7. The
  // box goes from suppressed to normal, so its condition can't have been judged on the store.
  const uint8_t other[] = {8, 0};
  ASSERT_EQ(engine::CacheSetBytes(number->variable_index, 0, other), Status::kSuccess);
  EXPECT_EQ(engine::GetControlCondition(*box), engine::ControlCondition::kNormal) << "judged on the cached value";

  // While the defaults are loaded, the drivers' callbacks may use the browser's copy of their variables.
  ASSERT_NE(engine::GetStoreSeams().callbacks_active, nullptr);
  // The state is process-wide, so it is switched off again once it has been seen on.
  engine::GetStoreSeams().callbacks_active(true);
  EXPECT_TRUE(engine::IsDriverCallbackActive());
  engine::GetStoreSeams().callbacks_active(false);
  EXPECT_FALSE(engine::IsDriverCallbackActive());

  // A driver's write into "LegacyDevOrder" needs the selected legacy option to be there still.
  const auto reselect = engine::GetFormBrowserSeams().reselect_legacy_group;
  ASSERT_NE(reselect, nullptr);
  // The selection is made while option 3 is in the table. Emptying the table afterwards leaves the
  // selection pointing at nothing, and the same call must then return false.
  engine::BootOptionRecord legacy;
  legacy.number = 3;
  post::GetBootOptionTables().SetForTest({legacy}, {});
  post::SelectLegacyGroup(3);
  EXPECT_TRUE(reselect());
  post::GetBootOptionTables().SetForTest({}, {});
  EXPECT_FALSE(reselect()) << "the selected option is gone";

  // A SendForm session that finds no cache reads the stores afresh, not a snapshot kept from before.
  const uint8_t status_before = engine::PostStatus;
  engine::PostStatus = 5;
  // The cache is built while the store still says 7; only then does the store change to 9 and the
  // cache lose its entries. A result of 7 would therefore mean an old snapshot was used, and 9
  // means the store was read again.
  ASSERT_EQ(engine::InitVariableCache(), Status::kSuccess);
  const uint8_t changed[] = {9, 0, 1, 0};
  firmware.variables().Put(u"WireConfig", kStoreGuid, 7, changed);
  engine::GetVariableCache().entries.reset();
  ASSERT_NE(engine::GetFormBrowserSeams().ensure_variable_cache, nullptr);
  engine::GetFormBrowserSeams().ensure_variable_cache();
  EXPECT_EQ(CachedValue(*number), 9);
  engine::PostStatus = status_before;

  // The records found above belong to the parsed tables, so they are not touched from here on.
  engine::BrowserCleanup(Status::kSuccess);
  post::ReleasePostFlow();
  EXPECT_EQ(engine::GetFormParser(), nullptr) << "the clean-up released the parser";
  engine::ReleaseSetupData();
}

// What a driver's callback hands back reaches the engine's tables and stores as the driver started them: a password
// of the two password variables is stored encoded, the parser settles the package lists that the callback changed,
// and a question whose opcode ends with its header (a 13-byte ACTION) still calls its driver.
std::vector<std::pair<efi::BrowserAction, uint16_t>> g_callbacks;
// Notes the action and the question and reports success, leaving the value and the requested
// browser action as they were.
Status EFIAPI RecordCallback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action, efi::QuestionId question,
                             uint8_t, efi::IfrTypeValue*, efi::BrowserActionRequest*) {
  g_callbacks.emplace_back(action, question);
  return Status::kSuccess;
}

TEST(DriverWiring, CallbacksStoreEncodedPasswordsAndSettleTheirDriversForms) {
  TestFirmware firmware;
  firmware.SetImagePackageList(
      MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English", u"", u"Kova Setup", u"v1"})}));
  const Bytes setup_data(std::begin(wiring_forms::kSetupData), std::end(wiring_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  const uint8_t store[] = {7, 0, 1, 1};
  firmware.variables().Put(u"WireConfig", kStoreGuid, 7, store);
  // Static, so that the interface outlives this function's frame while the firmware holds a
  // pointer to it. The first two members, which extract and route configuration, stay null; only
  // the callback is given.
  static efi::HiiConfigAccessProtocol access{nullptr, nullptr, RecordCallback};
  (void)firmware.AddFormDriver(
      MakePackageList(kDriverListGuid,
                      {Bytes(std::begin(wiring_forms::kDriverForms), std::end(wiring_forms::kDriverForms)),
                       MakeStringPackage("en-US", {u"Drv", u"Help", u"Page", u"Number", u"", u"Box", u""})}),
      &access);
  g_callbacks.clear();
  ASSERT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  const engine::CallbackSeams& seams = engine::GetCallbackSeams();
  ASSERT_NE(seams.question_of, nullptr);

  // PASSWORD: header, MinSize 1, MaxSize 8 (16 bytes of storage).
  const uint8_t password[] = {0x08, 17, 1, 0, 2, 0, 9, 0, 0, 0, 0, 0, 0x04, 1, 0, 8, 0};
  engine::ControlRecord control;
  // The record only points at the opcode's bytes, so the array has to live as long as the record
  // is used.
  control.question = password;
  control.variable_index = 5;
  const auto stored = seams.question_of(control);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->encode_password) << "variable 5 holds the setup passwords";
  ASSERT_NE(seams.encode_password, nullptr);
  const Bytes encoded = seams.encode_password(u"secret", stored->storage_width);
  // The result fills the question's whole storage, although "secret" is shorter than the 8
  // characters allowed.
  EXPECT_EQ(encoded.size(), stored->storage_width);
  EXPECT_NE(encoded[0], uint8_t{'s'}) << "never the clear text";
  // The opcode stays the same and only the variable changes, so the decision to encode rests on
  // the variable index and not on the question's type.
  control.variable_index = 30;
  EXPECT_FALSE(seams.question_of(control)->encode_password) << "a driver's own password store keeps its bytes";

  // The length of 13 covers the header alone. A config string id would start at offset 13, beyond
  // the end of the array, so it has to be reported as 0 and not read.
  const uint8_t action[] = {0x0C, 13, 3, 0, 4, 0, 10, 0, 0, 0, 0, 0, 0x04};
  control.question = action;
  const auto bare = seams.question_of(control);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->opcode, 0x0C);
  EXPECT_EQ(bare->question_config, 0);

  EXPECT_NE(engine::GetFormParserSeams().show_unrecoverable_error, nullptr) << "the parser's limits are told";
  EXPECT_NE(seams.info_box, nullptr) << "in the POST info box";
  ASSERT_NE(seams.finish_package_updates, nullptr);
  EXPECT_EQ(seams.finish_package_updates(), Status::kSuccess) << "nothing parsed yet: nothing to settle";
  // Settling the packages is tried on both sides of the parse: before it there is no table to work
  // on, after it there is one and no list has changed.
  ASSERT_EQ(engine::GetStoreSeams().parse_form_packages(), Status::kSuccess);
  EXPECT_EQ(seams.finish_package_updates(), Status::kSuccess);

  // Neither the start, the parse nor the settling may call the driver. That makes the single entry
  // expected below the work of the clean-up.
  EXPECT_TRUE(g_callbacks.empty());
  engine::BrowserCleanup(Status::kSuccess);
  // The whole list is compared, so a second call, another action or a question other than 22 would
  // fail as well.
  EXPECT_EQ(g_callbacks, (std::vector<std::pair<efi::BrowserAction, uint16_t>>{{efi::BrowserAction::kFormClose, 22}}))
      << "the driver's interactive question hears that its form closed";
  post::ReleasePostFlow();
  engine::ReleaseSetupData();
}

}  // namespace
}  // namespace kova::test
