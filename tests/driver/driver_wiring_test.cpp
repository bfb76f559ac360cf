#include <gtest/gtest.h>

#include "driver/driver_entry.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/wiring_forms.h"
#include "tests/engine/fake_volume.h"

namespace kova::test {
namespace {

constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kDriverListGuid = {0x6D1E2F30, 0x4152, 0x4637, {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0x01, 0x01}};
constexpr efi::Guid kStoreGuid = {0x6D1E2F30, 0x4152, 0x4637, {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0x01, 0x03}};

const engine::ControlRecord* FindQuestion(efi::HiiHandle list, uint16_t question_id) {
  for (const engine::ControlRecord& control : *engine::GetEngineTables()->controls()) {
    if (control.hii_handle == reinterpret_cast<engine::HiiHandleValue>(list) && control.question_id == question_id)
      return &control;
  }
  return nullptr;
}

uint16_t CachedValue(const engine::ControlRecord& control) {
  const auto storage = engine::GetTraversalSeams().storage_of(control);
  EXPECT_TRUE(storage.has_value());
  uint8_t bytes[2] = {};
  EXPECT_EQ(engine::CacheGetBytes(storage->variable, storage->offset, MutableByteView(bytes, storage->width)),
            Status::kSuccess);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// After the start, the parser reads another driver's forms; its questions take their values from the variable cache
// and its conditions are judged on them, and the driver's clean-up gives the parsed tables back.
TEST(DriverWiring, AnotherDriversFormsAreParsedReadFromTheCacheAndJudged) {
  TestFirmware firmware;
  firmware.SetImagePackageList(
      MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English", u"", u"Kova Setup", u"v1"})}));
  const Bytes setup_data(std::begin(wiring_forms::kSetupData), std::end(wiring_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  const uint8_t stored[] = {7, 0, 1, 0};
  firmware.variables().Put(u"WireConfig", kStoreGuid, 7, stored);
  const auto driver = firmware.AddFormDriver(MakePackageList(
      kDriverListGuid, {Bytes(std::begin(wiring_forms::kDriverForms), std::end(wiring_forms::kDriverForms)),
                        MakeStringPackage("en-US", {u"Drv", u"Help", u"Page", u"Number", u"", u"Box", u""})}));

  ASSERT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  ASSERT_NE(engine::GetStoreSeams().parse_form_packages, nullptr);
  ASSERT_EQ(engine::GetStoreSeams().parse_form_packages(), Status::kSuccess);

  const engine::ControlRecord* number = FindQuestion(driver.hii, 20);
  const engine::ControlRecord* box = FindQuestion(driver.hii, 21);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(engine::GetStoreSeams().question_offset(*box), uint16_t{2});
  EXPECT_EQ(engine::GetStoreSeams().storage_width(*number), 2);
  EXPECT_EQ(engine::GetStoreSeams().question_maximum(*number), 100);
  ASSERT_NE(engine::GetStoreSeams().password_needs_encoding, nullptr);
  EXPECT_FALSE(engine::GetStoreSeams().password_needs_encoding(*number)) << "only the two password variables are";
  EXPECT_EQ(CachedValue(*number), 7) << "the cache grew to the driver's variable and read its store";
  EXPECT_EQ(CachedValue(*box) & 0xFF, 1);
  EXPECT_EQ(engine::GetControlCondition(*box), engine::ControlCondition::kSuppressed);

  const uint8_t other[] = {8, 0};
  ASSERT_EQ(engine::CacheSetBytes(number->variable_index, 0, other), Status::kSuccess);
  EXPECT_EQ(engine::GetControlCondition(*box), engine::ControlCondition::kNormal) << "judged on the cached value";

  engine::BrowserCleanup(Status::kSuccess);
  EXPECT_EQ(engine::GetFormParser(), nullptr) << "the clean-up released the parser";
  if (!engine::GetSetupDataBlob().empty())
    firmware.pool().Forget(engine::GetSetupDataBlob().data() - sizeof(efi::Guid));
}

}  // namespace
}  // namespace kova::test
