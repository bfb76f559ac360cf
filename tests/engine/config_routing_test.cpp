#include "engine/hii/config_routing.h"

#include <gtest/gtest.h>

#include "common/config_strings.h"
#include "engine/hii/route_state.h"
#include "platform/pool.h"
#include "platform/variable.h"
#include "tests/engine/config_driver.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kStoreGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr efi::Guid kUndiGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};

class ConfigRouting : public ::testing::Test {
 protected:
  VariableRecord Record(std::u16string name, uint16_t size, uint32_t flags = 0, efi::Guid guid = kStoreGuid) {
    VariableRecord record;
    record.vendor_guid = guid;
    record.name = std::move(name);
    record.size = size;
    record.flags = flags;
    record.hii_handle = reinterpret_cast<HiiHandleValue>(driver_.list());
    return record;
  }
  std::u16string Header(const VariableRecord& record) {
    return BuildConfigHeader(record.vendor_guid, record.name, driver_.path());
  }

  TestFirmware firmware_;
  ConfigDriver driver_{firmware_};
};

TEST_F(ConfigRouting, ABufferStoreReadHandsOutExactlyTheWidth) {
  const struct {
    std::optional<std::u16string> value_part;  // after the driver's echo of the request
    Status status;
    Bytes bytes;
  } cases[] = {
      {u"&VALUE=0A0B0C0D", Status::kSuccess, {0x0D, 0x0C, 0x0B, 0x0A}},
      {u"&VALUE=FF0A0B0C0D", Status::kSuccess, {0x0D, 0x0C, 0x0B, 0x0A}},
      {u"&VALUE=0B", Status::kNotFound, {}},  // shorter than asked
      {u"", Status::kNotFound, {}},           // no VALUE part
      {std::nullopt, Status::kNotFound, {}},  // the driver fails
  };
  const VariableRecord record = Record(u"Setup", 16);
  for (const auto& c : cases) {
    driver_.answer = [&](std::u16string_view request) -> std::optional<std::u16string> {
      if (!c.value_part) return std::nullopt;
      return std::u16string(request) + *c.value_part;
    };
    const auto read = ReadVarstoreViaHii(record, 2, 4);
    EXPECT_EQ(read.status(), c.status);
    if (read) {
      EXPECT_EQ(*read, c.bytes);
    }
  }
  EXPECT_EQ(driver_.requests().front(), Header(record) + u"&OFFSET=2&WIDTH=4");
}

TEST_F(ConfigRouting, ANameValueReadAsksTheDriverItself) {
  const struct {
    std::u16string name;
    uint16_t width;
    std::u16string digits;
    Bytes bytes;
  } cases[] = {
      {u"Mode", 2, u"0003", {0x03, 0x00}},
      {u"Mode", 4, u"01020304", {0x04, 0x03, 0x02, 0x01}},
      {u"Title", 10, u"004100420043", {'A', 0, 'B', 0, 'C', 0, 0, 0, 0, 0}},
  };
  bool routed_flag_seen = false;
  HiiHandleValue context_seen = 0;
  driver_.during_call = [&] {
    routed_flag_seen = IsDriverRouteActive();
    context_seen = CurrentCallbackContext().value_or(CallbackContextEntry{}).hii_handle;
  };
  for (const auto& c : cases) {
    const VariableRecord record = Record(c.name, 16, VariableRecord::kNameValueVarStore);
    driver_.answer = [&](std::u16string_view) -> std::optional<std::u16string> {
      return Header(record) + u"&" + c.name + u"=" + c.digits;
    };
    auto read = ReadVarstoreViaHii(record, 0, c.width);
    ASSERT_TRUE(read) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(*read, c.bytes);
    EXPECT_EQ(driver_.requests().back(), Header(record) + u"&" + c.name);
  }
  EXPECT_TRUE(routed_flag_seen);
  EXPECT_EQ(context_seen, reinterpret_cast<HiiHandleValue>(driver_.list()));
  EXPECT_FALSE(IsDriverRouteActive());
  EXPECT_FALSE(CurrentCallbackContext());
}

TEST_F(ConfigRouting, AWriteCarriesTheValueLastByteFirstAndTheDriversStatus) {
  const VariableRecord buffer = Record(u"Setup", 2);
  EXPECT_EQ(WriteVariableThroughConfigRouting(buffer, Bytes{0x34, 0x12}), Status::kSuccess);
  EXPECT_EQ(driver_.configurations().back(), Header(buffer) + u"&OFFSET=0&WIDTH=2&VALUE=1234");

  const VariableRecord name_value = Record(u"Mode", 2, VariableRecord::kNameValueVarStore);
  EXPECT_EQ(WriteVariableThroughConfigRouting(name_value, Bytes{0x01, 0xA2}), Status::kSuccess);
  EXPECT_EQ(driver_.configurations().back(), Header(name_value) + u"&Mode=A201&");

  driver_.route_status = Status::kDeviceError;
  EXPECT_EQ(WriteVariableThroughConfigRouting(buffer, Bytes{0, 0}), Status::kDeviceError);
}

TEST_F(ConfigRouting, TheNetworkDriversStoreIsNeverRouted) {
  const size_t before = driver_.configurations().size();
  EXPECT_EQ(WriteVariableThroughConfigRouting(Record(u"UndiNVData", 2, 0, kUndiGuid), Bytes{1, 2}), Status::kSuccess);
  EXPECT_EQ(driver_.configurations().size(), before);
  EXPECT_EQ(WriteVariableThroughConfigRouting(Record(u"UndiNVData", 2), Bytes{1, 2}), Status::kSuccess);
  EXPECT_EQ(driver_.configurations().size(), before + 1);
}

class EngineAccess : public ConfigRouting {
 protected:
  const efi::HiiConfigAccessProtocol& access_ = EngineConfigAccess();
};

TEST_F(EngineAccess, ExtractAnswersForAWholeVariableOrTheAskedBlocks) {
  ASSERT_EQ(WriteVariable(u"KovaTest", kStoreGuid, kVariableNonVolatileAccess, Bytes{0x11, 0x22, 0x33}),
            Status::kSuccess);
  const std::u16string header = Header(Record(u"KovaTest", 3));
  const std::u16string absent = BuildConfigHeader(kStoreGuid, u"Absent", driver_.path());
  // Progress: at the end of an answered request, where a malformed one goes wrong, at the start of one whose
  // variable cannot be read.
  const struct {
    std::u16string request;
    Status status;
    std::u16string results;
    size_t progress;
  } cases[] = {
      {header, Status::kSuccess, header + u"&OFFSET=0&WIDTH=3&VALUE=332211", header.size()},
      {header + u"&OFFSET=1&WIDTH=1", Status::kSuccess, header + u"&OFFSET=1&WIDTH=1&VALUE=22", header.size() + 17},
      {header + u"&WIDTH=1", Status::kInvalidParameter, u"", header.size() + 1},
      {absent, Status::kNotFound, u"", 0},
  };
  for (const auto& c : cases) {
    efi::Char16* progress = nullptr;
    PoolPtr<efi::Char16> results;
    EXPECT_EQ(access_.extract_config(&access_, c.request.c_str(), &progress, results.Receive()), c.status);
    EXPECT_EQ(results ? std::u16string(results.get()) : u"", c.results);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(static_cast<size_t>(progress - c.request.c_str()), c.progress)
        << std::string(c.request.begin(), c.request.end());
  }
}

TEST_F(EngineAccess, RouteWritesTheVariableAndReportsTheWrite) {
  const std::u16string header = Header(Record(u"KovaNew", 4));
  efi::Char16* progress = nullptr;
  // A variable that does not exist yet grows to the configuration's blocks.
  const std::u16string config = header + u"&OFFSET=2&WIDTH=2&VALUE=BEEF";
  EXPECT_EQ(access_.route_config(&access_, config.c_str(), &progress), Status::kSuccess);
  EXPECT_EQ(firmware_.variables().Read(u"KovaNew", kStoreGuid), (Bytes{0, 0, 0xEF, 0xBE}));

  firmware_.variables().FailNextWrites(1, Status::kOutOfResources);
  const std::u16string second = header + u"&OFFSET=0&WIDTH=1&VALUE=01";
  EXPECT_EQ(access_.route_config(&access_, second.c_str(), &progress), Status::kOutOfResources);
  EXPECT_EQ(firmware_.variables().Read(u"KovaNew", kStoreGuid), (Bytes{0, 0, 0xEF, 0xBE}));

  // The PATH must lead to a device that is there.
  const std::u16string nowhere =
      BuildConfigHeader(kStoreGuid, u"KovaNew", Bytes{0x01, 0x04, 0x14, 0x00, 9, 9, 9, 9, 9,    9,    9,    9,
                                                      9,    9,    9,    9,    9, 9, 9, 9, 0x7F, 0xFF, 0x04, 0x00}) +
      u"&OFFSET=0&WIDTH=1&VALUE=01";
  EXPECT_EQ(access_.route_config(&access_, nowhere.c_str(), &progress), Status::kNotFound);
  const std::u16string short_path = BuildConfigHeader(kStoreGuid, u"KovaNew", Bytes{0x7F, 0xFF}) + u"&OFFSET=0";
  EXPECT_EQ(access_.route_config(&access_, short_path.c_str(), &progress), Status::kNotFound);
}

}  // namespace
}  // namespace kova::test
