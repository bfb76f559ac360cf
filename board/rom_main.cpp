#include "board/rom_main.h"

#include <cstdio>

#include "board/fw_cfg.h"
#include "platform/efi/dxe_services.h"
#include "platform/firmware.h"
#include "platform/hardware.h"

namespace kova::board {
namespace {

constexpr uint16_t kDebugExitPort = 0xF4;
constexpr uint8_t kExitNoFrontEnd = 1;  // the machine ends with status 3
constexpr char kVolumeFile[] = "opt/fv";
constexpr uint64_t kPollMicroseconds = 10000;
constexpr uint64_t kPageSize = 4096;

constexpr efi::Guid kPostFrontEndGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

// Operation 0 of the front end runs the power-on flow; the board needs nothing else of its table.
struct PostFrontEnd {
  Status(EFIAPI* run_post_flow)();
};

void Log(const char* line) { DebugLog(line); }

[[noreturn]] void Halt() {
  for (;;) asm volatile("cli; hlt");
}

[[noreturn]] void Stop(const char* reason) {
  Log(reason);
  Halt();
}

// The host may hand the volume over only after a snapshot of this machine was restored: wait for it.
FwCfgFile WaitForVolume(efi::BootServices& boot) {
  for (;;) {
    if (const auto file = FwCfgFind(kVolumeFile)) return *file;
    boot.stall(kPollMicroseconds);
  }
}

// The volume in page-aligned memory that stays allocated: the firmware reads its drivers from there.
MutableByteView LoadVolume(efi::BootServices& boot, const FwCfgFile& file) {
  const uint64_t pages = (file.size + kPageSize - 1) / kPageSize;
  efi::PhysicalAddress address = 0;
  if (boot.allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData, pages, &address) !=
      Status::kSuccess) {
    Stop("kova-board: no memory for the volume\n");
  }
  const MutableByteView volume(reinterpret_cast<uint8_t*>(address), file.size);
  if (!FwCfgRead(file, volume)) Stop("kova-board: reading the volume failed\n");
  return volume;
}

void ConnectAllControllers(efi::BootServices& boot) {
  uint64_t count = 0;
  efi::Handle* handles = nullptr;
  if (boot.locate_handle_buffer(efi::LocateSearchType::kAllHandles, nullptr, nullptr, &count, &handles) !=
      Status::kSuccess) {
    return;
  }
  for (uint64_t i = 0; i < count; ++i) boot.connect_controller(handles[i], nullptr, nullptr, true);
  boot.free_pool(handles);
}

}  // namespace

void RomMain(efi::SystemTable& table) {
  efi::BootServices& boot = *table.boot_services;
  boot.set_watchdog_timer(0, 0, 0, nullptr);
  Log("kova-board: started\n");
  if (!FwCfgPresent()) Stop("kova-board: no firmware configuration device\n");
  auto* dxe = static_cast<efi::DxeServicesTable*>(FindConfigurationTable(efi::DxeServicesTable::kGuid));
  if (dxe == nullptr) Stop("kova-board: no DXE services\n");

  const MutableByteView volume = LoadVolume(boot, WaitForVolume(boot));
  efi::Handle volume_handle = nullptr;
  char line[96];
  const Status published = dxe->process_firmware_volume(volume.data(), volume.size(), &volume_handle);
  snprintf(line, sizeof(line), "kova-board: volume of %zu bytes published (%llx)\n", volume.size(),
           static_cast<unsigned long long>(published));
  Log(line);
  const Status dispatched = dxe->dispatch();
  snprintf(line, sizeof(line), "kova-board: dispatch %llx\n", static_cast<unsigned long long>(dispatched));
  Log(line);
  ConnectAllControllers(boot);
  Log("kova-board: controllers connected\n");

  void* interface = nullptr;
  if (boot.locate_protocol(&kPostFrontEndGuid, nullptr, &interface) != Status::kSuccess) {
    Log("kova-board: no front end\n");
    GetHardware().Out8(kDebugExitPort, kExitNoFrontEnd);
    Halt();
  }
  const Status flow = static_cast<PostFrontEnd*>(interface)->run_post_flow();
  snprintf(line, sizeof(line), "kova-board: power-on flow returned %llx\n", static_cast<unsigned long long>(flow));
  Stop(line);
}

}  // namespace kova::board
