#pragma once
// A running engine for the tests of the variable cache, the defaults and the save, discard and load operations:
// the engine's variable table at its fixed positions (with "Setup" at 0 and the reset-request store at 26), one
// driver page whose controls the test lists, the store's seams wired to the test's option tables, and a log of the
// hooks and named events in the order they happened.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/guids.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {

inline constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
inline constexpr efi::Guid kEngineGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr uint32_t kResetRequestIndex = 26;
inline constexpr uint32_t kVariableCount = 28;

// A question of the test page: which variable, where in it, and its defaults.
struct TestControl {
  uint16_t question_id;
  uint32_t variable;
  uint16_t offset;
  Bytes manufacturing;
  Bytes standard;
  uint32_t flags = engine::ControlRecord::kInUse;
  uint16_t control_type = engine::control_type::kNumeric;
};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest();
  ~StoreTest() override;

  // Installs the tables with these controls on page 1.
  void UseControls(const std::vector<TestControl>& controls);
  // Builds the cache from the stores.
  void BuildCache();

  Bytes Stored(std::u16string_view name, const efi::Guid& guid = kGlobalVariableGuid) {
    return firmware_.variables().Read(name, guid).value_or(Bytes{0xEE});
  }
  Bytes Cached(uint32_t index) const { return engine::GetVariableCache().entries->at(index); }

  TestFirmware firmware_;

 public:
  // What happened, in order: hook names and named events.
  static std::vector<std::string> Log;
  static std::vector<engine::BootOptionRecord> BootOptions;
  static std::optional<engine::Confirmation> Asked;
  static bool Answer;
  static std::map<uint16_t, uint16_t> Offsets;
};

Bytes Ascii(std::string_view text);

}  // namespace kova::test
