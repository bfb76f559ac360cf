#pragma once
// The test firmware: an in-process implementation of the UEFI services that the driver and the reference board
// call. A test makes one TestFirmware (it installs its tables as the platform's), drives the clock and the devices,
// and reads back what the code under test did. At the end of the test it fails the test on leaked pool, double
// frees, TPL misuse and resets that the test did not take.

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/system_table.h"
#include "tests/firmware/dispatcher.h"
#include "tests/firmware/display.h"
#include "tests/firmware/events.h"
#include "tests/firmware/firmware_volume.h"
#include "tests/firmware/fw_cfg.h"
#include "tests/firmware/hardware.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/images.h"
#include "tests/firmware/keyboard.h"
#include "tests/firmware/pointer.h"
#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/services.h"
#include "tests/firmware/text_console.h"
#include "tests/firmware/usb_pointer.h"
#include "tests/firmware/variables.h"
#include "tests/firmware/volumes.h"

namespace kova::test {

class TestFirmware {
 public:
  struct ResetRecord {
    efi::ResetType type;
    Status status;
    Bytes data;
  };

  // The volume the code under test was dispatched from, and its own file in it.
  static constexpr efi::Guid kMainVolume = {
      0x4B4F5641, 0x0F56, 0x4D61, {0x69, 0x6E, 0x56, 0x6F, 0x6C, 0x75, 0x6D, 0x65}};
  static constexpr efi::Guid kDriverFile = {
      0x4B4F5641, 0x0D72, 0x4976, {0x65, 0x72, 0x46, 0x69, 0x6C, 0x65, 0x00, 0x01}};

  TestFirmware();
  TestFirmware(const TestFirmware&) = delete;
  TestFirmware& operator=(const TestFirmware&) = delete;
  ~TestFirmware();

  // The one that is installed now; the services' entry points reach their state through it.
  static TestFirmware& Current();

  efi::SystemTable* system_table() { return &system_table_; }
  efi::BootServices* boot_services() { return &boot_services_; }
  efi::RuntimeServices* runtime_services() { return &runtime_services_; }
  // The image of the code under test: a handle with a Loaded Image protocol.
  efi::Handle image_handle() const { return image_handle_; }
  // Gives the image a package list (its HII resource), as the loader does for an image that carries one.
  void SetImagePackageList(ByteView package_list);

  Pool& pool() { return pool_; }
  // The Nth variable write, file operation or large allocation fails (see faults.h).
  FaultSwitch& faults() { return faults_; }
  Events& events() { return events_; }
  ProtocolDatabase& protocols() { return protocols_; }
  VariableStore& variables() { return variables_; }
  Images& images() { return images_; }
  // Ports, MMIO, MSRs and CPUID, installed as the platform's hardware layer. 0xCF9 resets (recorded as a cold
  // reset), the CMOS upper bank sits at 0x72/0x73, and CPUID and the MSRs answer as QEMU's EPYC model does.
  SimulatedHardware& hardware() { return hardware_; }
  // QEMU's configuration device on those ports, for files such as "opt/fv".
  FwCfg& fw_cfg() { return fw_cfg_; }
  // The HII database, strings, configuration routing and font.
  Hii& hii() { return hii_; }
  // Graphics Output, installed on a display handle of its own and on the ConOut handle (Uninstall and Install
  // again for a display that arrives later).
  Display& display() { return display_; }
  // ConOut and StdErr.
  TextConsole& console() { return console_; }
  // ConIn, with its Input Ex, Absolute Pointer and Simple Pointer on the same handle, as the console splitter has.
  Keyboard& keyboard() { return keyboard_; }
  Pointer& pointer() { return pointer_; }
  // Drives with file systems and Block IO; none at the start. LoadImage finds test images in their files.
  Volumes& volumes() { return volumes_; }
  // The main firmware volume. The image of the code under test is its file kDriverFile, so that the loaded image's
  // device handle has Firmware Volume 2 and its file path names the file; a test adds the file's sections.
  FirmwareVolume& firmware_volume() { return firmware_volume_; }
  // A driver with forms, as other drivers register them: a handle with a vendor device path of its own and the
  // Config Access given (if any), and the package list registered for that handle.
  struct FormDriver {
    efi::Handle driver;
    efi::HiiHandle hii;
  };
  FormDriver AddFormDriver(ByteView package_list, efi::HiiConfigAccessProtocol* access = nullptr);
  // The DXE services (in the configuration table): volumes published with ProcessFirmwareVolume and their drivers
  // started with Dispatch.
  Dispatcher& dispatcher() { return dispatcher_; }
  // Plugs a USB tablet or mouse in: a handle with USB IO, as QEMU's devices present themselves.
  UsbPointer& AddUsbPointer(UsbPointer::Kind kind = UsbPointer::Kind::kTablet);
  // What the code reported as status codes, and its debug strings as text.
  StatusCodes& status_codes() { return status_codes_; }
  // Tables installed through the ACPI table protocol; the root pointer is in the configuration table.
  AcpiTables& acpi_tables() { return acpi_tables_; }
  DevicePathText& device_path_text() { return device_path_text_; }
  // The hand-off list in the configuration table, for the boot mode.
  HobList& hob_list() { return hob_list_; }
  efi::Handle console_in_handle() const { return system_table_.console_in_handle; }
  efi::Handle console_out_handle() const { return system_table_.console_out_handle; }

  void AdvanceTime(uint64_t milliseconds) { events_.AdvanceTime(milliseconds); }

  // ResetSystem records the reset and returns to its caller (the host has nothing to restart). A test that
  // expects one takes it; a reset nobody took fails the test.
  const std::vector<ResetRecord>& resets() const { return resets_; }
  std::vector<ResetRecord> TakeResets();
  // What a reset does to the machine's state: volatile variables go, non-volatile ones stay (and the firmware's
  // setup option comes back, once a test asked for it); port 0xCF9 reads 0 again, the CMOS keeps its bytes.
  void PowerCycle();
  // OVMF's own setup program as a boot option, as it re-creates it at every boot: "UiApp", attributes 0x109,
  // under the first free Boot#### number and appended to BootOrder. Returns its number.
  uint16_t AddFirmwareSetupOption();
  bool exited_boot_services() const { return exited_boot_services_; }
  uint64_t watchdog_timeout() const { return watchdog_timeout_; }

  // The services, for the entry points.
  Status InstallConfigurationTable(const efi::Guid* guid, void* table);
  Status ExitBootServices(efi::Handle image, uint64_t map_key);
  void ResetSystem(efi::ResetType type, Status status, uint64_t size, const void* data);
  Status GetTime(efi::Time* time, efi::TimeCapabilities* capabilities);
  Status SetTime(const efi::Time* time);
  Status GetWakeupTime(bool* enabled, bool* pending, efi::Time* time);
  Status SetWakeupTime(bool enable, const efi::Time* time);
  Status SetWatchdogTimer(uint64_t timeout) {
    watchdog_timeout_ = timeout;
    return Status::kSuccess;
  }
  uint64_t NextMonotonicCount() { return ++monotonic_count_; }
  // Sets the real-time clock; it then runs with the virtual clock.
  void SetClock(const efi::Time& time);

 private:
  void BuildTables();
  void BuildMachine();
  void BuildConsoles();
  void BuildServices();
  void ReportFaults();

  FaultSwitch faults_;
  Pool pool_;
  Events events_;
  ProtocolDatabase protocols_;
  VariableStore variables_;
  Images images_;
  SimulatedHardware hardware_{events_};
  FwCfg fw_cfg_{hardware_};
  Hii hii_{pool_, protocols_};
  Display display_{pool_, protocols_};
  TextConsole console_;
  Keyboard keyboard_{events_};
  Pointer pointer_{events_};
  Volumes volumes_{protocols_, events_};
  FirmwareVolume firmware_volume_{pool_, protocols_, kMainVolume};
  StatusCodes status_codes_;
  AcpiTables acpi_tables_;
  UnicodeCollation collation_;
  DevicePathText device_path_text_{pool_};
  HobList hob_list_;
  Dispatcher dispatcher_{pool_, protocols_, images_};
  std::list<std::unique_ptr<UsbPointer>> usb_pointers_;
  std::list<Bytes> driver_paths_;

  efi::SystemTable system_table_{};
  efi::BootServices boot_services_{};
  efi::RuntimeServices runtime_services_{};
  std::vector<efi::ConfigurationTable> configuration_tables_;
  efi::Handle image_handle_ = nullptr;
  efi::Handle firmware_handle_ = nullptr;

  std::vector<ResetRecord> resets_;
  bool exited_boot_services_ = false;
  uint64_t watchdog_timeout_ = 5 * 60;
  uint64_t monotonic_count_ = 0;
  // The clock: seconds since 1900-01-01 at virtual time 0.
  int64_t clock_base_seconds_ = 0;
  efi::Time clock_zone_{};
  bool wakeup_enabled_ = false;
  efi::Time wakeup_time_{};
  uint8_t reset_control_ = 0;
  bool firmware_setup_option_ = false;
  TestFirmware* previous_ = nullptr;
};

// For a test suite whose tests all run on the test firmware.
class FirmwareTest : public ::testing::Test {
 protected:
  TestFirmware firmware;
};

}  // namespace kova::test
