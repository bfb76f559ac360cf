#pragma once
// The test firmware: an in-process implementation of the UEFI services that the driver and the reference board
// call. A test makes one TestFirmware (it installs its tables as the platform's), drives the clock and the devices,
// and reads back what the code under test did. At the end of the test it fails the test on leaked pool, double
// frees, TPL misuse and resets that the test did not take.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/system_table.h"
#include "tests/firmware/events.h"
#include "tests/firmware/hardware.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/images.h"
#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/variables.h"

namespace kova::test {

class TestFirmware {
 public:
  struct ResetRecord {
    efi::ResetType type;
    Status status;
    Bytes data;
  };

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
  Events& events() { return events_; }
  ProtocolDatabase& protocols() { return protocols_; }
  VariableStore& variables() { return variables_; }
  Images& images() { return images_; }
  // Ports, MMIO, MSRs and CPUID, installed as the platform's hardware layer. 0xCF9 resets (recorded as a cold
  // reset), the CMOS upper bank sits at 0x72/0x73, and CPUID and the MSRs answer as QEMU's EPYC model does.
  SimulatedHardware& hardware() { return hardware_; }
  // The HII database, strings, configuration routing and font.
  Hii& hii() { return hii_; }

  void AdvanceTime(uint64_t milliseconds) { events_.AdvanceTime(milliseconds); }

  // ResetSystem records the reset and returns to its caller (the host has nothing to restart). A test that
  // expects one takes it; a reset nobody took fails the test.
  const std::vector<ResetRecord>& resets() const { return resets_; }
  std::vector<ResetRecord> TakeResets();
  // What a reset does to the machine's state: volatile variables go, non-volatile ones stay.
  void PowerCycle();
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
  void ReportFaults();

  Pool pool_;
  Events events_;
  ProtocolDatabase protocols_;
  VariableStore variables_;
  Images images_;
  SimulatedHardware hardware_{events_};
  Hii hii_{pool_, protocols_};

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
  TestFirmware* previous_ = nullptr;
};

}  // namespace kova::test
