/*
 * Checks which driver names a controller, using fake drivers in a test firmware. A driver counts
 * once it has opened a protocol on the controller, so each step installs a name protocol, opens
 * the device on the driver's behalf and asks for the name again.
 */
#include "engine/hii/controller_name.h"

#include <gtest/gtest.h>

#include "platform/efi/component_name.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using engine::GetControllerName;

// Stands for the protocol that drivers open on a controller; its contents are not read.
struct Device {
  static constexpr efi::Guid kGuid = {0x6E0B11C4, 0x2A77, 0x4D1E, {0x90, 0x3C, 0x51, 0x8F, 0xA2, 0x64, 0x0B, 0xD7}};
  uint8_t unused = 0;
};

Status EFIAPI OldName(efi::ComponentNameProtocol*, efi::Handle, efi::Handle, const char* language, efi::Char16** name) {
  // The older protocol uses three-letter language codes and the newer one "en", so each fake
  // refuses the other's form.
  if (std::string_view(language) != "eng") return Status::kUnsupported;
  *name = const_cast<efi::Char16*>(u"Old Disk");
  return Status::kSuccess;
}

Status EFIAPI NewName(efi::ComponentName2Protocol*, efi::Handle, efi::Handle child, const char* language,
                      efi::Char16** name) {
  if (std::string_view(language) != "en") return Status::kUnsupported;
  *name = const_cast<efi::Char16*>(child ? u"Partition" : u"New Disk");
  return Status::kSuccess;
}

TEST(ControllerName, TheManagingDriversNameInTheFirstLanguageItKnows) {
  TestFirmware firmware;
  Device device, child_device;
  efi::Handle controller = nullptr, child = nullptr, old_driver = nullptr, new_driver = nullptr;
  ASSERT_EQ(InstallProtocol(&controller, &device), Status::kSuccess);
  ASSERT_EQ(InstallProtocol(&child, &child_device), Status::kSuccess);
  efi::ComponentNameProtocol old_names{};
  old_names.get_controller_name = OldName;
  old_names.supported_languages = "eng";
  ASSERT_EQ(InstallProtocol(&old_driver, &old_names), Status::kSuccess);
  // The driver is installed but has not opened the controller yet, so it does not manage it.
  EXPECT_FALSE(GetControllerName(controller));

  // A driver that offers only the older protocol is asked in its language.
  ASSERT_TRUE(OpenProtocol<Device>(controller, old_driver, controller, efi::kOpenProtocolByDriver));
  const auto old_name = GetControllerName(controller);
  ASSERT_TRUE(old_name);
  EXPECT_EQ(old_name->name, u"Old Disk");
  EXPECT_FALSE(old_name->is_child);

  efi::ComponentName2Protocol new_names{};
  new_names.get_controller_name = NewName;
  new_names.supported_languages = "en";
  ASSERT_EQ(InstallProtocol(&new_driver, &new_names), Status::kSuccess);
  // This open ties the child to the controller, which lets the new driver name it.
  ASSERT_TRUE(OpenProtocol<Device>(controller, new_driver, child, efi::kOpenProtocolByChildController));
  const auto child_name = GetControllerName(controller, child);
  ASSERT_TRUE(child_name);
  EXPECT_EQ(child_name->name, u"Partition");
  EXPECT_TRUE(child_name->is_child);
  // The controller was not opened as its own child, so no name comes back.
  EXPECT_FALSE(GetControllerName(controller, controller));
}

}  // namespace
}  // namespace kova::test
