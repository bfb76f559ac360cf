#include "board/rom_main.h"

#include "board/board_information.h"
#include "board/board_items.h"
#include "board/boot_mode.h"
#include "board/boot_options.h"
#include "board/console_control.h"
#include "board/console_glyphs.h"
#include "board/defaults_images.h"
#include "board/devices.h"
#include "board/disk_security.h"
#include "board/display_modes.h"
#include "board/edid.h"
#include "board/fan_controller.h"
#include "board/firmware_version.h"
#include "board/flash_update.h"
#include "board/flash_volume.h"
#include "board/fw_cfg.h"
#include "board/hash_service.h"
#include "board/image_provider.h"
#include "board/key_code_service.h"
#include "board/language_codes.h"
#include "board/legacy_bios.h"
#include "board/log.h"
#include "board/machine_variables.h"
#include "board/overlay_window.h"
#include "board/password_policy.h"
#include "board/platform_companions.h"
#include "board/pointer_service.h"
#include "board/pppoe_filter.h"
#include "board/settings_health.h"
#include "board/setup_callbacks.h"
#include "board/setup_driver.h"
#include "board/setup_timeout.h"
#include "board/start_failure.h"
#include "board/status_code_log.h"
#include "platform/board/post_front_end.h"
#include "platform/efi/dxe_services.h"
#include "platform/efi/form_browser.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr uint16_t kDebugExitPort = 0xF4;
constexpr uint8_t kExitNoFrontEnd = 1;  // the machine ends with status 3
constexpr char kVolumeFile[] = "opt/fv";
constexpr uint64_t kPollMicroseconds = 10000;
constexpr uint64_t kPageSize = 4096;

unsigned long long Code(Status status) { return static_cast<unsigned long long>(status); }

[[noreturn]] void Halt() {
  for (;;) asm volatile("cli; hlt");
}

[[noreturn]] void Stop(const char* reason) {
  Log("%s", reason);
  Halt();
}

// Powers the machine off; halts where the firmware cannot.
[[noreturn]] void PowerOff() {
  GetRuntimeServices()->reset_system(efi::ResetType::kShutdown, Status::kSuccess, 0, nullptr);
  Halt();
}

// The host may hand the volume over only after a snapshot of this machine was restored: wait for it.
FwCfgFile WaitForVolume(efi::BootServices& boot) {
  for (;;) {
    if (const auto file = FwCfgFind(kVolumeFile)) return *file;
    boot.stall(kPollMicroseconds);
  }
}

// The volume from the machine's configuration interface, in page-aligned memory that stays allocated.
MutableByteView LoadVolumeFromFwCfg(efi::BootServices& boot) {
  if (!FwCfgPresent()) Stop("no flash volume and no firmware configuration device");
  const FwCfgFile file = WaitForVolume(boot);
  const uint64_t pages = (file.size + kPageSize - 1) / kPageSize;
  efi::PhysicalAddress address = 0;
  if (IsError(boot.allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData, pages, &address))) {
    Stop("no memory for the volume");
  }
  const MutableByteView volume(reinterpret_cast<uint8_t*>(address), file.size);
  if (!FwCfgRead(file, volume)) Stop("reading the volume failed");
  return volume;
}

MutableByteView LoadVolume(efi::BootServices& boot) {
  if (const auto flash = ReadFlashVolume()) {
    Log("volume of %zu bytes from the flash chip", flash->size());
    return *flash;
  }
  const MutableByteView volume = LoadVolumeFromFwCfg(boot);
  Log("volume of %zu bytes from %s", volume.size(), kVolumeFile);
  return volume;
}

// The services that the driver looks for when it starts, installed before it is dispatched.
void InstallServices() {
  Log("status-code log: %llx", Code(InstallStatusCodeLog()));
  Log("languages: %llx", Code(InstallLanguageOverlay()));
  Log("console control: %llx", Code(InstallConsoleControl()));
  Log("key-code input: %llx", Code(InstallKeyCodeService()));
  Log("pointer: %llx", Code(InstallPointerService()));
  Log("images: %llx", Code(InstallImageProvider()));
  Log("display modes: %llx", Code(InstallDisplayModeFilter()));
  Log("edid: %llx", Code(InstallEdid()));
  Log("board items: %llx", Code(InstallBoardItemControl()));
  Log("password policy: %llx", Code(InstallPasswordPolicy()));
  Log("defaults images: %llx", Code(PublishDefaultsImages()));
  Log("fan settings: %llx", Code(SeedFanSettings()));
  Log("hash service: %llx", Code(InstallHashService()));
  Log("TPM summary: %llx", Code(InstallTpmInformation()));
  Log("board information: %llx", Code(InstallBoardInformation()));
  Log("fan controller: %llx", Code(InstallFanController()));
  Log("overlay window: %llx", Code(InstallOverlayWindow()));
  Log("pppoe filter: %llx", Code(InstallPppoeFilter()));
  // Another driver's reset request stands before the logo stage that takes it.
  if (const Status reset = InstallResetRequest(); reset != Status::kNotStarted) Log("reset request: %llx", Code(reset));
}

// How many form browsers there are, and how the first answers a read outside any driver callback (the driver's own
// refuses it with EFI_UNSUPPORTED): one browser, and the driver's, once it is dispatched.
void ReportFormBrowsers(const char* when) {
  const auto handles = LocateHandles<efi::FormBrowser2Protocol>();
  auto* browser = LocateProtocol<efi::FormBrowser2Protocol>();
  uint64_t size = 0;
  const Status answer =
      browser ? browser->browser_callback(browser, &size, nullptr, true, nullptr, nullptr) : Status::kNotFound;
  Log("form browsers %s: %zu, read %llx", when, handles.size(), Code(answer));
}

}  // namespace

void RomMain(efi::SystemTable& table) {
  efi::BootServices& boot = *table.boot_services;
  boot.set_watchdog_timer(0, 0, 0, nullptr);
  Log("started");
  auto* dxe = FindConfigurationTable<efi::DxeServicesTable>();
  if (dxe == nullptr) Stop("no DXE services");

  const MutableByteView volume = LoadVolume(boot);
  // Before the machine's own variables, which a test sets for this start.
  Log("setup timeout: %llx", Code(RestoreSetupTimeout()));
  if (const auto applied = ApplyMachineVariablesFromFwCfg(); !applied || *applied != 0) {
    Log("variables from the machine: %llx",
        applied ? static_cast<unsigned long long>(*applied) : Code(applied.status()));
  }
  InstallServices();
  Log("flash update: %llx", Code(InstallFlashUpdate(volume)));
  Log("version provider: %llx", Code(InstallVersionProvider(volume)));
  if (const Status mode = InstallUpdateBootMode(); mode != Status::kNotStarted)
    Log("update boot mode: %llx", Code(mode));
  efi::Handle volume_handle = nullptr;
  Log("volume published: %llx", Code(dxe->process_firmware_volume(volume.data(), volume.size(), &volume_handle)));
  // Its forms come from the volume, and the browser finds them registered when it starts.
  Log("setup driver: %llx", Code(InstallSetupDriver()));
  Log("console glyphs: %llx", Code(InstallConsoleGlyphs()));
  Log("board strings: %llx", Code(PublishBoardStrings(SetupPackageList())));
  Log("firmware strings: %llx", Code(PublishFirmwareStrings(SetupPackageList())));
  Log("tool list: %llx", Code(PublishToolList(SetupPackageList())));
  Log("settings health: %llx", Code(InstallSettingsHealth()));
  ReportFormBrowsers("before dispatch");
  Log("dispatch %llx", Code(dxe->dispatch()));
  ReportFormBrowsers("after dispatch");
  ConnectAllControllers();
  Log("controllers connected");
  Log("disk security: %llx", Code(InstallDiskSecurity()));
  if (const Status legacy = InstallLegacyBios(); legacy != Status::kNotStarted) Log("legacy BIOS: %llx", Code(legacy));
  if (const Status companions = InstallPlatformCompanions(); companions != Status::kNotStarted) {
    Log("platform companions: %llx", Code(companions));
  }
  if (const Status failure = InstallStartFailure(); failure != Status::kNotStarted) {
    Log("start failure: %llx", Code(failure));
  }
  Log("setup timeout watch: %llx", Code(WatchSetupTimeout()));
  Log("driver health count: %llx", Code(PublishDriverHealthCount()));
  StartDriverOptions();
  RemoveFirmwareSetupOption();

  // Operation 0 of the front end runs the power-on flow.
  auto* front_end = LocateProtocol<PostFrontEndProtocol>();
  if (front_end == nullptr || front_end->run_post_flow == nullptr) {
    Log("no front end");
    GetHardware().Out8(kDebugExitPort, kExitNoFrontEnd);
    Halt();
  }
  const Status flow = front_end->run_post_flow();
  // Never back into the firmware's own boot manager: it would offer its own setup program.
  Log("power-on flow returned %llx; powering off", Code(flow));
  PowerOff();
}

}  // namespace kova::board
