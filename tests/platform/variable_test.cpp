#include "platform/variable.h"

#include <gtest/gtest.h>

#include "platform/efi/guids.h"
#include "tests/platform/fake_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kVendor = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Variable, WritesAreReadBackWithTheirAttributes) {
  FakeFirmware firmware;
  const uint16_t timeout = 5;
  ASSERT_EQ(WriteVariableAs(u"Timeout", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, timeout),
            Status::kSuccess);
  const auto read = ReadVariable(u"Timeout", efi::kGlobalVariableGuid);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->data, (Bytes{5, 0}));
  EXPECT_EQ(read->attributes, kVariableNonVolatileAccess);
  EXPECT_EQ(ReadVariableAs<uint16_t>(u"Timeout", efi::kGlobalVariableGuid).value_or(0), 5);
  EXPECT_EQ(ReadVariableAs<uint32_t>(u"Timeout", efi::kGlobalVariableGuid).status(), Status::kBadBufferSize);
  EXPECT_EQ(ReadVariable(u"Timeout", kVendor).status(), Status::kNotFound);
}

TEST(Variable, AVariableThatGrowsWhileBeingReadIsReadWhole) {
  FakeFirmware firmware;
  firmware.variables[FakeFirmware::Key(u"Setup", kVendor)] = {Bytes(10, 1), efi::kVariableBootServiceAccess};
  firmware.growths = 2;
  const auto read = ReadVariable(u"Setup", kVendor);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->data.size(), 12u);

  // One that never stops growing gives up instead of going round for ever.
  firmware.growths = 1000;
  EXPECT_EQ(ReadVariable(u"Setup", kVendor).status(), Status::kBufferTooSmall);
}

TEST(Variable, DeletingIsIdempotentAndAnEmptyWriteIsNoDelete) {
  FakeFirmware firmware;
  firmware.variables[FakeFirmware::Key(u"A", kVendor)] = {Bytes{1}, 0};
  EXPECT_EQ(WriteVariable(u"A", kVendor, kVariableNonVolatileAccess, {}), Status::kInvalidParameter);
  EXPECT_EQ(firmware.variables.size(), 1u);
  EXPECT_EQ(DeleteVariable(u"A", kVendor), Status::kSuccess);
  EXPECT_EQ(DeleteVariable(u"A", kVendor), Status::kSuccess);
  EXPECT_TRUE(firmware.variables.empty());
}

TEST(Variable, ListingFindsEveryNameEvenLongOnes) {
  FakeFirmware firmware;
  const std::u16string long_name(200, u'x');
  for (const auto& name : {std::u16string(u"BootOrder"), long_name, std::u16string(u"Boot0001")}) {
    firmware.variables[FakeFirmware::Key(name, efi::kGlobalVariableGuid)] = {Bytes{1}, 0};
  }
  firmware.variables[FakeFirmware::Key(u"BootOrder", kVendor)] = {Bytes{1}, 0};
  const auto names = ListVariables();
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 4u);
  EXPECT_EQ((*names)[0], (VariableName{u"Boot0001", efi::kGlobalVariableGuid}));
  EXPECT_EQ((*names)[3].name, long_name);

  // A firmware that keeps answering with the same name ends the listing with an error, not a hang.
  firmware.repeat_first_name = true;
  EXPECT_EQ(ListVariables().status(), Status::kDeviceError);
}

}  // namespace
}  // namespace kova::test
