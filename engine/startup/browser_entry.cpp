#include "engine/startup/browser_entry.h"

#include <array>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/string_width.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_seams.h"
#include "engine/support/hob.h"
#include "engine/tables/engine_tables.h"
#include "engine/tables/setup_data.h"
#include "platform/efi/form_browser.h"
#include "platform/efi/hob.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::engine {

uint8_t PostStatus = 0;

namespace {

// The title line and the version line of the driver's own strings.
constexpr uint16_t kTitleLineString = 3;
constexpr uint16_t kVersionLineString = 4;

EngineFirmwareTables Firmware;
// The platform's count of table changes when the copy was taken: a copy from under other tables (a test firmware
// that is gone) counts as empty.
uint64_t FirmwareTakenUnder = 0;
efi::Handle FrontEndHandle = nullptr;

// What this start installed, so that a failure can take it away again.
class Installs {
 public:
  void PackageList(efi::HiiHandle handle) { package_list_ = handle; }

  Status Install(const efi::Guid& guid, void* interface) {
    if (!interface) return Status::kSuccess;
    const Status status = Firmware.boot_services->install_protocol_interface(&FrontEndHandle, &guid,
                                                                             efi::InterfaceType::kNative, interface);
    if (IsOk(status)) installed_[count_++] = {&guid, interface};
    return status;
  }

  // Takes everything away and passes the status on.
  Status Undo(Status status) {
    while (count_ > 0) {
      const Interface& last = installed_[--count_];
      Firmware.boot_services->uninstall_protocol_interface(FrontEndHandle, last.guid, last.interface);
    }
    FrontEndHandle = nullptr;
    if (setup_state_ && GetBrowserSeams().uninstall_setup_state) GetBrowserSeams().uninstall_setup_state();
    setup_state_ = false;
    if (package_list_) {
      if (const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>()) {
        database->remove_package_list(database, package_list_);
      }
      package_list_ = nullptr;
      SetOwnHiiHandle(nullptr);
    }
    // A driver that does not stay keeps no setup data in memory.
    if (setup_data_) {
      if (GetBrowserSeams().release_variable_cache) GetBrowserSeams().release_variable_cache();
      SetEngineTables(nullptr);
      ReleaseSetupData();
      setup_data_ = false;
    }
    return status;
  }

  void SetupDataLoaded() { setup_data_ = true; }
  void SetupStateMayBeInstalled() { setup_state_ = true; }

 private:
  struct Interface {
    const efi::Guid* guid;
    void* interface;
  };
  std::array<Interface, 3> installed_{};
  size_t count_ = 0;
  efi::HiiHandle package_list_ = nullptr;
  bool setup_data_ = false;
  bool setup_state_ = false;
};

// The driver's strings travel in its image as a package list; failing to register them is not fatal.
void RegisterOwnPackageList(efi::Handle image, Installs& installs) {
  const auto package_list = OpenProtocol<efi::HiiPackageListProtocol>(image, image);
  if (!package_list) return;
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (!database) return;
  efi::HiiHandle handle = nullptr;
  const auto* header = reinterpret_cast<const efi::HiiPackageListHeader*>(*package_list);
  if (IsError(database->new_package_list(database, header, nullptr, &handle))) return;
  SetOwnHiiHandle(handle);
  installs.PackageList(handle);
}

void ForceScreenTextIds() {
  ScreenTextIds& ids = GetEngineTables()->screen_text_ids();
  if (ids.title_bar != kTitleLineString) ids.title_bar = kTitleLineString;
  if (ids.menu_bar != kVersionLineString) ids.menu_bar = kVersionLineString;
}

}  // namespace

const EngineFirmwareTables& GetEngineFirmware() { return Firmware; }

efi::Handle GetFrontEndHandle() { return FrontEndHandle; }

void RunLoadConstructors(efi::Handle image, efi::SystemTable* system_table) {
  SetFirmware(image, system_table);
  SetHobList(static_cast<const efi::HobGenericHeader*>(FindConfigurationTable(efi::kHobListGuid)));
  LocateHiiProtocolsAtLoad();
}

Status BrowserDriverEntry(efi::Handle image, efi::SystemTable* system_table) {
  if (!Firmware.system_table || FirmwareTakenUnder != FirmwareGeneration()) {
    if (!system_table) return Status::kInvalidParameter;
    Firmware = {system_table, system_table->boot_services, system_table->runtime_services, image};
    SetFirmware(image, system_table);
    FirmwareTakenUnder = FirmwareGeneration();
  }
  SetFirmware(image, Firmware.system_table);
  const BrowserSeams& seams = GetBrowserSeams();

  Installs installs;
  RegisterOwnPackageList(image, installs);

  if (const Status status = LocateHiiProtocols(); IsError(status)) return installs.Undo(status);
  if (seams.init_screen_buffers) (void)seams.init_screen_buffers();

  if (const Status status = LoadSetupData(image); IsError(status)) return installs.Undo(BrowserCleanup(status));
  installs.SetupDataLoaded();
  if (const Status status = ParseSetupDataHeader(); IsError(status)) return installs.Undo(BrowserCleanup(status));
  ForceScreenTextIds();

  if (seams.init_variable_cache) {
    if (const Status status = seams.init_variable_cache(); IsError(status)) return installs.Undo(status);
  }

  installs.SetupStateMayBeInstalled();
  InvokeHook(HookId::kDriverInit, seams.driver_init_default);
  PostStatus = 0;

  // The POST front end comes first, on a new handle: without it the other two interfaces have no purpose.
  FrontEndHandle = nullptr;
  if (seams.post_front_end) {
    if (const Status status = installs.Install(kPostFrontEndProtocolGuid, seams.post_front_end); IsError(status)) {
      return installs.Undo(status);
    }
  }
  if (seams.remove_prior_form_browser) seams.remove_prior_form_browser();
  (void)installs.Install(efi::FormBrowser2Protocol::kGuid, seams.form_browser);
  (void)installs.Install(kLogoClearedProtocolGuid, seams.logo_cleared);

  // A warning from the console set-up is passed on; only a failure takes the browser away again.
  const Status status =
      seams.register_console_notifications ? seams.register_console_notifications() : Status::kSuccess;
  if (IsError(status)) return installs.Undo(status);
  return status;
}

Status BrowserCleanup(Status status) {
  const BrowserSeams& seams = GetBrowserSeams();
  if (seams.release_text_application) seams.release_text_application();
  if (seams.close_refresh_groups) seams.close_refresh_groups();
  // Without tables there is no form to close, no cache and no parsed package.
  if (EngineTables* tables = GetEngineTables()) {
    if (seams.run_form_close_callbacks) seams.run_form_close_callbacks();
    if (seams.release_variable_cache) seams.release_variable_cache();
    if (seams.release_parsed_packages) seams.release_parsed_packages();
    tables->ReleaseMergedTables();
  }
  ReleaseGlyphWidthCache();
  const efi::SystemTable* system_table = GetSystemTable();
  if (system_table && system_table->con_out) {
    efi::SimpleTextOutputProtocol* console = system_table->con_out;
    console->reset(console, false);
    console->clear_screen(console);
    console->enable_cursor(console, false);
  }
  return status;
}

}  // namespace kova::engine
