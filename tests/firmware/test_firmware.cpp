#include "tests/firmware/test_firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/firmware.h"
#include "platform/hardware.h"

namespace kova::test {
namespace {

TestFirmware* g_current = nullptr;

TestFirmware& Fw() { return TestFirmware::Current(); }

constexpr uint64_t kSystemTableSignature = 0x5453595320494249ull;      // "IBI SYST"
constexpr uint64_t kBootServicesSignature = 0x56524553544f4f42ull;     // "BOOTSERV"
constexpr uint64_t kRuntimeServicesSignature = 0x56524553544e5552ull;  // "RUNTSERV"
constexpr uint32_t kRevision = (2u << 16) | 70u;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr int64_t kSecondsPerDay = 24 * kSecondsPerHour;
constexpr uint64_t kTicksPerSecond = 10'000'000;  // the event clock counts 100 ns
constexpr efi::Char16 kVendor[] = u"Kova test firmware";
constexpr efi::Guid kFirmwareImagePath = {0x6B1C4D33, 0x5E2A, 0x4F0E, {0x9C, 0x61, 0x1D, 0x0A, 0x7E, 0x52, 0x33, 0x90}};

uint32_t Crc32(const uint8_t* data, uint64_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

void CivilFromDays(int64_t days, uint16_t& year, uint8_t& month, uint8_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = static_cast<uint8_t>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<uint8_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<uint16_t>(static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2));
}

bool ValidTime(const efi::Time& time) {
  static constexpr uint8_t kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (time.year < 1900 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1) return false;
  const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
  if (time.day > kDaysInMonth[time.month - 1] || (time.month == 2 && time.day == 29 && !leap)) return false;
  if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.nanosecond > 999'999'999) return false;
  if (time.time_zone != efi::kUnspecifiedTimezone && (time.time_zone < -1440 || time.time_zone > 1440)) return false;
  return (time.daylight & ~0x03) == 0;
}

namespace thunks {

// Boot services.
efi::Tpl EFIAPI RaiseTpl(efi::Tpl tpl) { return Fw().events().RaiseTpl(tpl); }
void EFIAPI RestoreTpl(efi::Tpl tpl) { Fw().events().RestoreTpl(tpl); }
Status EFIAPI AllocatePages(efi::AllocateType type, efi::MemoryType memory_type, uint64_t pages,
                            efi::PhysicalAddress* memory) {
  return Fw().pool().AllocatePages(type, memory_type, pages, memory);
}
Status EFIAPI FreePages(efi::PhysicalAddress memory, uint64_t pages) { return Fw().pool().FreePages(memory, pages); }
Status EFIAPI GetMemoryMap(uint64_t* map_size, efi::MemoryDescriptor* map, uint64_t* map_key, uint64_t* descriptor_size,
                           uint32_t* descriptor_version) {
  return Fw().pool().GetMemoryMap(map_size, map, map_key, descriptor_size, descriptor_version);
}
Status EFIAPI AllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
  return Fw().pool().AllocatePool(type, size, buffer);
}
Status EFIAPI FreePool(void* buffer) { return Fw().pool().FreePool(buffer); }
Status EFIAPI CreateEvent(uint32_t type, efi::Tpl tpl, efi::EventNotify notify, void* context, efi::Event* event) {
  return Fw().events().CreateEvent(type, tpl, notify, context, nullptr, event);
}
Status EFIAPI CreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify, const void* context,
                            const efi::Guid* group, efi::Event* event) {
  return Fw().events().CreateEvent(type, tpl, notify, context, group, event);
}
Status EFIAPI SetTimer(efi::Event event, efi::TimerDelay type, uint64_t trigger_time) {
  return Fw().events().SetTimer(event, type, trigger_time);
}
Status EFIAPI WaitForEvent(uint64_t count, efi::Event* events, uint64_t* index) {
  return Fw().events().WaitForEvent(count, events, index);
}
Status EFIAPI SignalEvent(efi::Event event) { return Fw().events().SignalEvent(event); }
Status EFIAPI CloseEvent(efi::Event event) { return Fw().events().CloseEvent(event); }
Status EFIAPI CheckEvent(efi::Event event) { return Fw().events().CheckEvent(event); }

Status EFIAPI InstallProtocolInterface(efi::Handle* handle, const efi::Guid* protocol, efi::InterfaceType type,
                                       void* interface) {
  return Fw().protocols().InstallProtocolInterface(handle, protocol, type, interface);
}
Status EFIAPI ReinstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* old_interface,
                                         void* new_interface) {
  return Fw().protocols().ReinstallProtocolInterface(handle, protocol, old_interface, new_interface);
}
Status EFIAPI UninstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* interface) {
  return Fw().protocols().UninstallProtocolInterface(handle, protocol, interface);
}
Status EFIAPI HandleProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface) {
  return Fw().protocols().HandleProtocol(handle, protocol, interface);
}
Status EFIAPI RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event, void** registration) {
  return Fw().protocols().RegisterProtocolNotify(protocol, event, registration);
}
Status EFIAPI LocateHandle(efi::LocateSearchType type, const efi::Guid* protocol, void* key, uint64_t* size,
                           efi::Handle* buffer) {
  return Fw().protocols().LocateHandle(type, protocol, key, size, buffer);
}
Status EFIAPI LocateDevicePath(const efi::Guid* protocol, efi::DevicePathProtocol** path, efi::Handle* device) {
  return Fw().protocols().LocateDevicePath(protocol, path, device);
}
Status EFIAPI InstallConfigurationTable(const efi::Guid* guid, void* table) {
  return Fw().InstallConfigurationTable(guid, table);
}
Status EFIAPI LoadImage(bool boot_policy, efi::Handle parent, efi::DevicePathProtocol* path, void* buffer,
                        uint64_t size, efi::Handle* image) {
  return Fw().images().LoadImage(boot_policy, parent, path, buffer, size, image);
}
Status EFIAPI StartImage(efi::Handle image, uint64_t* exit_data_size, efi::Char16** exit_data) {
  return Fw().images().StartImage(image, exit_data_size, exit_data);
}
Status EFIAPI Exit(efi::Handle image, Status status, uint64_t exit_data_size, efi::Char16* exit_data) {
  return Fw().images().Exit(image, status, exit_data_size, exit_data);
}
Status EFIAPI UnloadImage(efi::Handle image) { return Fw().images().UnloadImage(image); }
Status EFIAPI ExitBootServices(efi::Handle image, uint64_t map_key) { return Fw().ExitBootServices(image, map_key); }
Status EFIAPI GetNextMonotonicCount(uint64_t* count) {
  if (count == nullptr) return Status::kInvalidParameter;
  *count = Fw().NextMonotonicCount();
  return Status::kSuccess;
}
Status EFIAPI Stall(uint64_t microseconds) { return Fw().events().Stall(microseconds); }
Status EFIAPI SetWatchdogTimer(uint64_t timeout, uint64_t /*code*/, uint64_t /*size*/, efi::Char16* /*data*/) {
  return Fw().SetWatchdogTimer(timeout);
}
Status EFIAPI ConnectController(efi::Handle controller, efi::Handle* drivers, efi::DevicePathProtocol* remaining,
                                bool recursive) {
  return Fw().protocols().ConnectController(controller, drivers, remaining, recursive);
}
Status EFIAPI DisconnectController(efi::Handle controller, efi::Handle driver, efi::Handle child) {
  return Fw().protocols().DisconnectController(controller, driver, child);
}
Status EFIAPI OpenProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface, efi::Handle agent,
                           efi::Handle controller, uint32_t attributes) {
  return Fw().protocols().OpenProtocol(handle, protocol, interface, agent, controller, attributes);
}
Status EFIAPI CloseProtocol(efi::Handle handle, const efi::Guid* protocol, efi::Handle agent, efi::Handle controller) {
  return Fw().protocols().CloseProtocol(handle, protocol, agent, controller);
}
Status EFIAPI OpenProtocolInformation(efi::Handle handle, const efi::Guid* protocol,
                                      efi::OpenProtocolInformationEntry** entries, uint64_t* count) {
  return Fw().protocols().OpenProtocolInformation(handle, protocol, entries, count);
}
Status EFIAPI ProtocolsPerHandle(efi::Handle handle, efi::Guid*** protocols, uint64_t* count) {
  return Fw().protocols().ProtocolsPerHandle(handle, protocols, count);
}
Status EFIAPI LocateHandleBuffer(efi::LocateSearchType type, const efi::Guid* protocol, void* key, uint64_t* count,
                                 efi::Handle** buffer) {
  return Fw().protocols().LocateHandleBuffer(type, protocol, key, count, buffer);
}
Status EFIAPI LocateProtocol(const efi::Guid* protocol, void* registration, void** interface) {
  return Fw().protocols().LocateProtocol(protocol, registration, interface);
}

using Pairs = std::vector<std::pair<const efi::Guid*, void*>>;

// The GUID and interface pairs of a multiple-interface call, up to the null GUID that ends them.
Pairs ReadPairs(__builtin_ms_va_list& args) {
  Pairs pairs;
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the analyzer does not know the MS form of va_start
  while (const auto* guid = __builtin_va_arg(args, const efi::Guid*)) {
    pairs.emplace_back(guid, __builtin_va_arg(args, void*));
  }
  return pairs;
}

Status EFIAPI InstallMultipleProtocolInterfaces(efi::Handle* handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  const Pairs pairs = ReadPairs(args);
  __builtin_ms_va_end(args);
  return Fw().protocols().InstallMultiple(handle, pairs);
}

Status EFIAPI UninstallMultipleProtocolInterfaces(efi::Handle handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  const Pairs pairs = ReadPairs(args);
  __builtin_ms_va_end(args);
  return Fw().protocols().UninstallMultiple(handle, pairs);
}

Status EFIAPI CalculateCrc32(const void* data, uint64_t size, uint32_t* crc) {
  if (data == nullptr || size == 0 || crc == nullptr) return Status::kInvalidParameter;
  *crc = Crc32(static_cast<const uint8_t*>(data), size);
  return Status::kSuccess;
}
void EFIAPI CopyMem(void* destination, const void* source, uint64_t length) {
  if (length != 0) std::memmove(destination, source, length);
}
void EFIAPI SetMem(void* buffer, uint64_t size, uint8_t value) {
  if (size != 0) std::memset(buffer, value, size);
}

// Runtime services.
Status EFIAPI GetTime(efi::Time* time, efi::TimeCapabilities* capabilities) { return Fw().GetTime(time, capabilities); }
Status EFIAPI SetTime(const efi::Time* time) { return Fw().SetTime(time); }
Status EFIAPI GetWakeupTime(bool* enabled, bool* pending, efi::Time* time) {
  return Fw().GetWakeupTime(enabled, pending, time);
}
Status EFIAPI SetWakeupTime(bool enable, const efi::Time* time) { return Fw().SetWakeupTime(enable, time); }
Status EFIAPI SetVirtualAddressMap(uint64_t, uint64_t, uint32_t, efi::MemoryDescriptor*) {
  return Status::kUnsupported;
}
Status EFIAPI ConvertPointer(uint64_t, void**) { return Status::kUnsupported; }
Status EFIAPI GetVariable(const efi::Char16* name, const efi::Guid* guid, uint32_t* attributes, uint64_t* size,
                          void* data) {
  return Fw().variables().Get(name, guid, attributes, size, data);
}
Status EFIAPI GetNextVariableName(uint64_t* size, efi::Char16* name, efi::Guid* guid) {
  return Fw().variables().GetNextName(size, name, guid);
}
Status EFIAPI SetVariable(const efi::Char16* name, const efi::Guid* guid, uint32_t attributes, uint64_t size,
                          const void* data) {
  return Fw().variables().Set(name, guid, attributes, size, data);
}
Status EFIAPI GetNextHighMonotonicCount(uint32_t* count) {
  if (count == nullptr) return Status::kInvalidParameter;
  *count = static_cast<uint32_t>(Fw().NextMonotonicCount() >> 32) + 1;
  return Status::kSuccess;
}
void EFIAPI ResetSystem(efi::ResetType type, Status status, uint64_t size, const void* data) {
  Fw().ResetSystem(type, status, size, data);
}
Status EFIAPI UpdateCapsule(efi::CapsuleHeader**, uint64_t, efi::PhysicalAddress) { return Status::kUnsupported; }
Status EFIAPI QueryCapsuleCapabilities(efi::CapsuleHeader**, uint64_t, uint64_t*, efi::ResetType*) {
  return Status::kUnsupported;
}
Status EFIAPI QueryVariableInfo(uint32_t attributes, uint64_t* maximum_storage, uint64_t* remaining,
                                uint64_t* maximum_size) {
  return Fw().variables().QueryInfo(attributes, maximum_storage, remaining, maximum_size);
}

}  // namespace thunks

template <typename T>
void SealTable(T& table, uint64_t signature) {
  table.header.signature = signature;
  table.header.revision = kRevision;
  table.header.header_size = sizeof(T);
  table.header.crc32 = 0;
  table.header.crc32 = Crc32(reinterpret_cast<const uint8_t*>(&table), sizeof(T));
}

}  // namespace

TestFirmware& TestFirmware::Current() {
  if (g_current == nullptr) {
    ADD_FAILURE() << "a firmware service was called with no TestFirmware installed";
    std::abort();
  }
  return *g_current;
}

TestFirmware::TestFirmware() : protocols_(pool_, events_), images_(pool_, protocols_) {
  previous_ = g_current;
  g_current = this;
  pool_.SetFaults(&faults_);
  variables_.SetFaults(&faults_);
  volumes_.SetFaults(&faults_);
  BuildTables();
  BuildMachine();
  hii_.Install();
  BuildConsoles();
  BuildServices();
  images_.SetSystemTable(&system_table_);
  images_.SetFileReader([this](ByteView path, bool boot_policy) {
    if (auto file = volumes_.ReadFile(path, boot_policy)) return file;
    if (auto image = firmware_volume_.ReadImage(path)) return image;
    return dispatcher_.ReadImage(path);
  });
  const Bytes firmware_path = device_paths::Append(device_paths::Vendor(kFirmwareImagePath), device_paths::End());
  firmware_handle_ = images_.AddRunningImage(firmware_path);
  protocols_.SetFirmwareAgent(firmware_handle_);
  dispatcher_.SetFirmwareImage(firmware_handle_);
  image_handle_ = images_.AddRunningImage(firmware_volume_.FilePath(kDriverFile));
  variables_.LoadFirmwareDefaults();
  // 2026-01-01 00:00:00, unspecified zone.
  clock_base_seconds_ = DaysFromCivil(2026, 1, 1) * kSecondsPerDay;
  clock_zone_.time_zone = efi::kUnspecifiedTimezone;
  SetFirmware(image_handle_, &system_table_);
  SetHardware(&hardware_);
}

TestFirmware::~TestFirmware() {
  ReportFaults();
  SetHardware(nullptr);
  SetFirmware(nullptr, nullptr);
  g_current = previous_;
}

void TestFirmware::BuildTables() {
  auto& b = boot_services_;
  b.raise_tpl = thunks::RaiseTpl;
  b.restore_tpl = thunks::RestoreTpl;
  b.allocate_pages = thunks::AllocatePages;
  b.free_pages = thunks::FreePages;
  b.get_memory_map = thunks::GetMemoryMap;
  b.allocate_pool = thunks::AllocatePool;
  b.free_pool = thunks::FreePool;
  b.create_event = thunks::CreateEvent;
  b.set_timer = thunks::SetTimer;
  b.wait_for_event = thunks::WaitForEvent;
  b.signal_event = thunks::SignalEvent;
  b.close_event = thunks::CloseEvent;
  b.check_event = thunks::CheckEvent;
  b.install_protocol_interface = thunks::InstallProtocolInterface;
  b.reinstall_protocol_interface = thunks::ReinstallProtocolInterface;
  b.uninstall_protocol_interface = thunks::UninstallProtocolInterface;
  b.handle_protocol = thunks::HandleProtocol;
  b.register_protocol_notify = thunks::RegisterProtocolNotify;
  b.locate_handle = thunks::LocateHandle;
  b.locate_device_path = thunks::LocateDevicePath;
  b.install_configuration_table = thunks::InstallConfigurationTable;
  b.load_image = thunks::LoadImage;
  b.start_image = thunks::StartImage;
  b.exit = thunks::Exit;
  b.unload_image = thunks::UnloadImage;
  b.exit_boot_services = thunks::ExitBootServices;
  b.get_next_monotonic_count = thunks::GetNextMonotonicCount;
  b.stall = thunks::Stall;
  b.set_watchdog_timer = thunks::SetWatchdogTimer;
  b.connect_controller = thunks::ConnectController;
  b.disconnect_controller = thunks::DisconnectController;
  b.open_protocol = thunks::OpenProtocol;
  b.close_protocol = thunks::CloseProtocol;
  b.open_protocol_information = thunks::OpenProtocolInformation;
  b.protocols_per_handle = thunks::ProtocolsPerHandle;
  b.locate_handle_buffer = thunks::LocateHandleBuffer;
  b.locate_protocol = thunks::LocateProtocol;
  b.install_multiple_protocol_interfaces = thunks::InstallMultipleProtocolInterfaces;
  b.uninstall_multiple_protocol_interfaces = thunks::UninstallMultipleProtocolInterfaces;
  b.calculate_crc32 = thunks::CalculateCrc32;
  b.copy_mem = thunks::CopyMem;
  b.set_mem = thunks::SetMem;
  b.create_event_ex = thunks::CreateEventEx;
  SealTable(b, kBootServicesSignature);

  auto& r = runtime_services_;
  r.get_time = thunks::GetTime;
  r.set_time = thunks::SetTime;
  r.get_wakeup_time = thunks::GetWakeupTime;
  r.set_wakeup_time = thunks::SetWakeupTime;
  r.set_virtual_address_map = thunks::SetVirtualAddressMap;
  r.convert_pointer = thunks::ConvertPointer;
  r.get_variable = thunks::GetVariable;
  r.get_next_variable_name = thunks::GetNextVariableName;
  r.set_variable = thunks::SetVariable;
  r.get_next_high_monotonic_count = thunks::GetNextHighMonotonicCount;
  r.reset_system = thunks::ResetSystem;
  r.update_capsule = thunks::UpdateCapsule;
  r.query_capsule_capabilities = thunks::QueryCapsuleCapabilities;
  r.query_variable_info = thunks::QueryVariableInfo;
  SealTable(r, kRuntimeServicesSignature);

  auto& s = system_table_;
  s.firmware_vendor = kVendor;
  s.firmware_revision = 0x00010000;
  s.runtime_services = &runtime_services_;
  s.boot_services = &boot_services_;
  s.number_of_table_entries = 0;
  s.configuration_table = nullptr;
  SealTable(s, kSystemTableSignature);
}

void TestFirmware::BuildMachine() {
  constexpr uint16_t kResetControl = 0xCF9;
  constexpr uint8_t kResetCpu = 0x04;
  hardware_.AttachPort(kResetControl, {[this] { return uint64_t{reset_control_}; },
                                       [this](uint64_t value) {
                                         reset_control_ = static_cast<uint8_t>(value & ~uint64_t{kResetCpu});
                                         if ((value & kResetCpu) != 0) {
                                           ResetSystem(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
                                         }
                                       }});
  hardware_.SetPort(0x64, 0x1C);
  hardware_.AttachIndexedBank(0x72, 0x73, 128);
  hardware_.SetCpuid(0x80000001, 0, {0x00800F12, 0, 0, 0});
  hardware_.SetReadOnlyMsr(0xC0010010, 0);
  for (uint32_t msr = 0x26C; msr <= 0x26F; ++msr) hardware_.SetMsr(msr, 0);
}

void TestFirmware::BuildConsoles() {
  efi::Handle in = nullptr;
  protocols_.InstallAll(&in, {{efi::SimpleTextInputProtocol::kGuid, keyboard_.simple()},
                              {efi::SimpleTextInputExProtocol::kGuid, keyboard_.extended()},
                              {efi::AbsolutePointerProtocol::kGuid, pointer_.absolute()},
                              {efi::SimplePointerProtocol::kGuid, pointer_.simple()}});
  efi::Handle out = nullptr;
  protocols_.InstallAll(&out, {{efi::SimpleTextOutputProtocol::kGuid, console_.protocol()}});
  system_table_.console_in_handle = in;
  system_table_.con_in = keyboard_.simple();
  system_table_.console_out_handle = out;
  system_table_.con_out = console_.protocol();
  system_table_.standard_error_handle = out;
  system_table_.std_err = console_.protocol();
  SealTable(system_table_, kSystemTableSignature);
  display_.SetConsoleHandle(out);
  display_.Install();
}

void TestFirmware::BuildServices() {
  efi::Handle handle = nullptr;
  protocols_.InstallAll(&handle, {{efi::StatusCodeRuntimeProtocol::kGuid, status_codes_.protocol()},
                                  {efi::AcpiTableProtocol::kGuid, acpi_tables_.protocol()},
                                  {efi::UnicodeCollation2Protocol::kGuid, collation_.protocol2()},
                                  {efi::UnicodeCollationProtocol::kGuid, collation_.protocol1()},
                                  {efi::DevicePathToTextProtocol::kGuid, device_path_text_.protocol()}});
  InstallConfigurationTable(&efi::kHobListGuid, hob_list_.data());
  InstallConfigurationTable(&efi::DxeServicesTable::kGuid, dispatcher_.table());
  InstallConfigurationTable(&efi::kAcpi20TableGuid, acpi_tables_.root());
  InstallConfigurationTable(&efi::kAcpi10TableGuid, acpi_tables_.root());
}

TestFirmware::FormDriver TestFirmware::AddFormDriver(ByteView package_list, efi::HiiConfigAccessProtocol* access) {
  efi::Guid vendor = kFirmwareImagePath;
  vendor.data3 = static_cast<uint16_t>(0x1000 + driver_paths_.size());
  driver_paths_.push_back(device_paths::Append(device_paths::Vendor(vendor), {}));
  FormDriver driver{nullptr, nullptr};
  protocols_.InstallAll(&driver.driver, {{efi::DevicePathProtocol::kGuid, driver_paths_.back().data()}});
  if (access != nullptr) protocols_.InstallAll(&driver.driver, {{efi::HiiConfigAccessProtocol::kGuid, access}});
  const Status status = hii_.NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(package_list.data()),
                                            driver.driver, &driver.hii);
  EXPECT_EQ(status, Status::kSuccess) << "the package list of a form driver is malformed";
  return driver;
}

UsbPointer& TestFirmware::AddUsbPointer(UsbPointer::Kind kind) {
  const int port = static_cast<int>(usb_pointers_.size());
  usb_pointers_.push_back(std::make_unique<UsbPointer>(protocols_, events_, kind, port));
  return *usb_pointers_.back();
}

void TestFirmware::SetImagePackageList(ByteView package_list) {
  images_.AttachPackageList(image_handle_, package_list);
}

void TestFirmware::ReportFaults() {
  if (!pool_.acknowledged()) {
    for (const auto& fault : pool_.faults()) ADD_FAILURE() << "pool: " << fault;
    for (const auto& leak : pool_.DescribeLeaks()) ADD_FAILURE() << "leaked " << leak;
  }
  for (const auto& open : volumes_.DescribeOpenFiles()) ADD_FAILURE() << open;
  for (const auto& fault : events_.faults()) ADD_FAILURE() << "events: " << fault;
  if (events_.current_tpl() != efi::kTplApplication) {
    ADD_FAILURE() << "the test ended at TPL " << events_.current_tpl() << ", not TPL_APPLICATION";
  }
  for (const auto& reset : resets_) {
    ADD_FAILURE() << "ResetSystem(" << static_cast<uint32_t>(reset.type) << ") was called and no test took it";
  }
}

std::vector<TestFirmware::ResetRecord> TestFirmware::TakeResets() {
  std::vector<ResetRecord> taken;
  taken.swap(resets_);
  return taken;
}

void TestFirmware::PowerCycle() {
  variables_.Reset();
  // The reset-control port reads 0 after a boot; the CMOS bank and the clock keep running.
  reset_control_ = 0;
  if (firmware_setup_option_) AddFirmwareSetupOption();
}

uint16_t TestFirmware::AddFirmwareSetupOption() {
  // The volume and file of OVMF's setup program, as its boot option names them.
  constexpr efi::Guid kDxeVolume = {0x7CB8BDC9, 0xF8EB, 0x4F34, {0xAA, 0xEA, 0x3E, 0xE4, 0xAF, 0x65, 0x16, 0xA1}};
  constexpr efi::Guid kSetupApp = {0x462CAA21, 0x7614, 0x4503, {0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31}};
  constexpr uint32_t kActiveHiddenApplication = 0x109;
  firmware_setup_option_ = true;
  Bytes volume(sizeof(kDxeVolume));
  std::memcpy(volume.data(), &kDxeVolume, sizeof(kDxeVolume));
  const Bytes path = device_paths::Append(
      device_paths::Node(efi::device_path::kTypeMedia, efi::device_path::kMediaFirmwareVolume, volume),
      device_paths::Append(device_paths::FirmwareFile(kSetupApp), {}));
  const Bytes option = MakeLoadOption(kActiveHiddenApplication, u"UiApp", path);
  Bytes order = variables_.Read(u"BootOrder").value_or(Bytes());
  // The same option already there keeps its number.
  for (uint16_t number = 0; number < 0xFFFF; ++number) {
    std::u16string name = u"Boot";
    for (int shift = 12; shift >= 0; shift -= 4) name.push_back(u"0123456789ABCDEF"[(number >> shift) & 0xF]);
    const auto existing = variables_.Read(name);
    if (existing && *existing != option) continue;
    if (!existing) variables_.Put(name, kNvBsRt, option);
    bool listed = false;
    for (size_t i = 0; i + 1 < order.size(); i += 2) listed = listed || LoadUnaligned<uint16_t>(&order[i]) == number;
    if (!listed) {
      AppendBytes(order, number);
      variables_.Put(u"BootOrder", kNvBsRt, order);
    }
    return number;
  }
  return 0xFFFF;
}

Status TestFirmware::InstallConfigurationTable(const efi::Guid* guid, void* table) {
  if (guid == nullptr) return Status::kInvalidParameter;
  auto found = std::find_if(configuration_tables_.begin(), configuration_tables_.end(),
                            [&](const efi::ConfigurationTable& entry) { return entry.vendor_guid == *guid; });
  if (table == nullptr) {
    if (found == configuration_tables_.end()) return Status::kNotFound;
    configuration_tables_.erase(found);
  } else if (found != configuration_tables_.end()) {
    found->vendor_table = table;
  } else {
    configuration_tables_.push_back({*guid, table});
  }
  system_table_.number_of_table_entries = configuration_tables_.size();
  system_table_.configuration_table = configuration_tables_.empty() ? nullptr : configuration_tables_.data();
  SealTable(system_table_, kSystemTableSignature);
  // Code that waits for a table listens to its GUID as an event group.
  events_.SignalGroup(*guid);
  return Status::kSuccess;
}

Status TestFirmware::ExitBootServices(efi::Handle image, uint64_t map_key) {
  if (!protocols_.IsHandle(image)) return Status::kInvalidParameter;
  uint64_t size = 0;
  uint64_t key = 0;
  uint64_t descriptor_size = 0;
  uint32_t version = 0;
  pool_.GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version);
  std::vector<efi::MemoryDescriptor> map(size / sizeof(efi::MemoryDescriptor) + 1);
  size = map.size() * sizeof(efi::MemoryDescriptor);
  pool_.GetMemoryMap(&size, map.data(), &key, &descriptor_size, &version);
  if (map_key != key) return Status::kInvalidParameter;
  events_.SignalGroup(kEventGroupExitBootServices);
  exited_boot_services_ = true;
  return Status::kSuccess;
}

void TestFirmware::ResetSystem(efi::ResetType type, Status status, uint64_t size, const void* data) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  resets_.push_back({type, status, data == nullptr ? Bytes() : Bytes(bytes, bytes + size)});
}

void TestFirmware::SetClock(const efi::Time& time) {
  const int64_t seconds = DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay +
                          time.hour * kSecondsPerHour + time.minute * kSecondsPerMinute + time.second;
  clock_base_seconds_ = seconds - static_cast<int64_t>(events_.now() / kTicksPerSecond);
  clock_zone_ = time;
}

Status TestFirmware::GetTime(efi::Time* time, efi::TimeCapabilities* capabilities) {
  if (time == nullptr) return Status::kInvalidParameter;
  const int64_t seconds = clock_base_seconds_ + static_cast<int64_t>(events_.now() / kTicksPerSecond);
  efi::Time now{};
  CivilFromDays(seconds / kSecondsPerDay, now.year, now.month, now.day);
  const int64_t in_day = seconds % kSecondsPerDay;
  now.hour = static_cast<uint8_t>(in_day / kSecondsPerHour);
  now.minute = static_cast<uint8_t>(in_day / kSecondsPerMinute % 60);
  now.second = static_cast<uint8_t>(in_day % kSecondsPerMinute);
  now.nanosecond = 0;
  now.time_zone = clock_zone_.time_zone;
  now.daylight = clock_zone_.daylight;
  *time = now;
  if (capabilities != nullptr) *capabilities = {1, 50'000'000, 0};
  return Status::kSuccess;
}

Status TestFirmware::SetTime(const efi::Time* time) {
  if (time == nullptr || !ValidTime(*time)) return Status::kInvalidParameter;
  SetClock(*time);
  return Status::kSuccess;
}

Status TestFirmware::GetWakeupTime(bool* enabled, bool* pending, efi::Time* time) {
  if (enabled == nullptr || pending == nullptr || time == nullptr) return Status::kInvalidParameter;
  *enabled = wakeup_enabled_;
  *pending = false;
  *time = wakeup_time_;
  return Status::kSuccess;
}

Status TestFirmware::SetWakeupTime(bool enable, const efi::Time* time) {
  if (enable && (time == nullptr || !ValidTime(*time))) return Status::kInvalidParameter;
  wakeup_enabled_ = enable;
  if (time != nullptr) wakeup_time_ = *time;
  return Status::kSuccess;
}

}  // namespace kova::test
