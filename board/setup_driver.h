#pragma once
// The board's setup driver: it registers the board's setup forms under a device path of its own and answers for
// the stores that those forms declare (the "Setup" variable and the others) through Config Access, so that the
// browser and any other configuration tool reach them through Config Routing like every other driver's settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

inline constexpr efi::Guid kSetupFormSetGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
// The firmware file that holds the package list, named by the package list's GUID.
inline constexpr efi::Guid kSetupFormsFileGuid = {
    0x5E2B8C41, 0x9D7A, 0x4F36, {0xB1, 0xC8, 0x3A, 0x6E, 0x0D, 0x9F, 0x2C, 0x75}};
// The vendor node of the driver's device path.
inline constexpr efi::Guid kSetupDriverPathGuid = {
    0x2C6F8A13, 0x47E1, 0x4B9D, {0x9A, 0x35, 0x6E, 0x0B, 0xD2, 0x81, 0x4C, 0xF7}};

// A store that the forms declare: a UEFI variable, or a buffer that the driver keeps itself.
struct SetupStore {
  efi::Guid guid{};
  std::u16string name;
  uint16_t id = 0;
  uint16_t size = 0;
  uint32_t attributes = 0;
  bool is_variable = false;
  Bytes buffer;  // the value of a buffer store
};

// The stores of a package list's form packages, in their order; empty when the list is malformed.
std::optional<std::vector<SetupStore>> ReadDeclaredStores(ByteView package_list);

// Finds the forms in the firmware volumes, installs the driver and registers the forms.
Status InstallSetupDriver();
// Registers a given package list (what InstallSetupDriver does once it has read it).
Status InstallSetupDriver(ByteView package_list);
void UninstallSetupDriver();

efi::Handle SetupDriverHandle();
efi::HiiHandle SetupPackageList();

// Sets a string of a package list (the registered forms') in every language that the list holds.
Status SetStringInEveryLanguage(efi::HiiHandle package_list, efi::StringId id, std::u16string_view text);

}  // namespace kova::board

namespace kova::board {

// The size that the forms declare for a store; nothing before the driver is installed or for an unknown store.
std::optional<uint16_t> DeclaredStoreSize(const efi::Guid& guid, std::u16string_view name);

}  // namespace kova::board
