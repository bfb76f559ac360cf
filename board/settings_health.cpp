/*
 * Reports through the Driver Health protocol whether the stored "Setup" variable has the size that
 * the forms declare, and deletes it on repair when it has not. InstallSettingsHealth makes one
 * handle with a device path, the health protocol and the names, all held in the static
 * TheProvider. GetHealthStatus and Repair both judge by StoreStatus, and the callbacks recognise
 * their controller by comparing it with the handle kept there.
 */
#include "board/settings_health.h"

#include "board/setup_driver.h"
#include "platform/efi/component_name.h"
#include "platform/efi/device_path.h"
#include "platform/efi/driver_health.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr char16_t kSetupName[] = u"Setup";
constexpr char kLanguages[] = "en;en-US";

#pragma pack(push, 1)
// Device path nodes are found by adding each node's length to its address, so the end node must
// follow the vendor node without padding.
struct StorePath {
  efi::VendorNode vendor;
  efi::DevicePathProtocol end;
};
#pragma pack(pop)

// The installed interfaces are pointers into this object, so it has to stay at one address for as
// long as they are installed.
struct Provider {
  StorePath path{};
  efi::DriverHealthProtocol health{};
  efi::ComponentName2Protocol names{};
  efi::Handle controller = nullptr;
  bool installed = false;
};
Provider TheProvider;

// Only a size that can be compared and differs asks for repair: 700 bytes declared and 650 stored,
// for example. If either size cannot be had, the store counts as healthy and nothing is deleted.
efi::DriverHealthStatus StoreStatus() {
  const auto declared = DeclaredStoreSize(efi::kSetupVariableGuid, kSetupName);
  const auto stored = ReadVariable(kSetupName, efi::kSetupVariableGuid);
  // No variable yet is a first start: the engine writes its defaults.
  if (!declared || !stored || stored->data.size() == *declared) return efi::DriverHealthStatus::kHealthy;
  return efi::DriverHealthStatus::kRepairRequired;
}

Status EFIAPI GetHealthStatus(efi::DriverHealthProtocol*, efi::Handle controller, efi::Handle child,
                              efi::DriverHealthStatus* status, efi::DriverHealthHiiMessage** messages,
                              efi::HiiHandle* form) {
  if (status == nullptr) return Status::kInvalidParameter;
  // A null controller asks about the driver as a whole and gets the state of its one controller. A
  // child is refused, as the store has none.
  if (controller != nullptr && (controller != TheProvider.controller || child != nullptr)) return Status::kUnsupported;
  if (messages != nullptr) *messages = nullptr;
  if (form != nullptr) *form = nullptr;
  *status = StoreStatus();
  return Status::kSuccess;
}

Status EFIAPI Repair(efi::DriverHealthProtocol*, efi::Handle controller, efi::Handle child,
                     efi::DriverHealthRepairNotify notify) {
  if (controller != TheProvider.controller || child != nullptr) return Status::kUnsupported;
  // Checked again here, so that a repair call on a healthy store leaves the user's settings alone.
  if (StoreStatus() == efi::DriverHealthStatus::kHealthy) return Status::kSuccess;
  if (notify != nullptr) (void)notify(0, 1);
  // A failed deletion returns its error at once, and the closing progress call, 1 of 1, is not
  // made.
  KOVA_TRY(DeleteVariable(kSetupName, efi::kSetupVariableGuid));
  if (notify != nullptr) (void)notify(1, 1);
  return Status::kSuccess;
}

bool IsEnglish(const char* language) {
  if (language == nullptr) return false;
  const std::string_view code(language);
  return code == "en" || code == "en-US";
}

Status EFIAPI GetDriverName(efi::ComponentName2Protocol*, const char* language, efi::Char16** name) {
  if (name == nullptr) return Status::kInvalidParameter;
  if (!IsEnglish(language)) return Status::kUnsupported;
  *name = const_cast<efi::Char16*>(u"Board Settings Store");
  return Status::kSuccess;
}

Status EFIAPI GetControllerName(efi::ComponentName2Protocol*, efi::Handle controller, efi::Handle child,
                                const char* language, efi::Char16** name) {
  if (name == nullptr) return Status::kInvalidParameter;
  if (controller != TheProvider.controller || child != nullptr) return Status::kUnsupported;
  if (!IsEnglish(language)) return Status::kUnsupported;
  *name = const_cast<efi::Char16*>(u"Setup Variable");
  return Status::kSuccess;
}

}  // namespace

Status InstallSettingsHealth() {
  Provider& provider = TheProvider;
  if (provider.installed) return Status::kAlreadyStarted;
  provider.path.vendor.header = {
      efi::device_path::kTypeHardware, efi::device_path::kHardwareVendor, {sizeof(efi::VendorNode), 0}};
  provider.path.vendor.vendor_guid = kSettingsStorePathGuid;
  provider.path.end = {efi::device_path::kTypeEnd, efi::device_path::kEndEntire, {sizeof(efi::DevicePathProtocol), 0}};
  provider.health = {GetHealthStatus, Repair};
  provider.names.get_driver_name = GetDriverName;
  provider.names.get_controller_name = GetControllerName;
  provider.names.supported_languages = kLanguages;
  // The null handle makes the first installation create a new one, and the other two protocols
  // join it. If the first fails, installed stays false and a later call may try again.
  provider.controller = nullptr;
  KOVA_TRY(InstallProtocol(&provider.controller, &provider.path.vendor.header));
  (void)InstallProtocol(&provider.controller, &provider.health);
  (void)InstallProtocol(&provider.controller, &provider.names);
  // The board manages the store: open its path as its driver, which is how a boot path finds the health of the
  // device it leads to.
  auto opened = OpenProtocol<efi::DevicePathProtocol>(provider.controller, GetImageHandle(), provider.controller,
                                                      efi::kOpenProtocolByDriver);
  (void)opened;
  provider.installed = true;
  return Status::kSuccess;
}

// Undoes the installation backwards: the open by driver is closed first, because it still uses the
// device path that is removed last.
void UninstallSettingsHealth() {
  Provider& provider = TheProvider;
  if (!provider.installed) return;
  if (efi::BootServices* boot_services = GetBootServices()) {
    (void)boot_services->close_protocol(provider.controller, &efi::DevicePathProtocol::kGuid, GetImageHandle(),
                                        provider.controller);
  }
  (void)UninstallProtocol(provider.controller, &provider.names);
  (void)UninstallProtocol(provider.controller, &provider.health);
  (void)UninstallProtocol(provider.controller, &provider.path.vendor.header);
  // The handle ceases to exist with its last protocol, so the old value must not be compared or
  // handed out any more.
  provider.controller = nullptr;
  provider.installed = false;
}

// Null before installation and after removal.
efi::Handle SettingsStoreHandle() { return TheProvider.controller; }

}  // namespace kova::board
