#pragma once
// The system table with the boot and runtime services, as the firmware lays them out.

#include "platform/efi/base.h"

namespace kova::efi {

struct DevicePathProtocol;
struct SimpleTextInputProtocol;
struct SimpleTextOutputProtocol;

using EventNotify = void(EFIAPI*)(Event event, void* context);

inline constexpr uint32_t kEvtTimer = 0x80000000;
inline constexpr uint32_t kEvtRuntime = 0x40000000;
inline constexpr uint32_t kEvtNotifyWait = 0x00000100;
inline constexpr uint32_t kEvtNotifySignal = 0x00000200;
inline constexpr uint32_t kEvtSignalExitBootServices = 0x00000201;
inline constexpr uint32_t kEvtSignalVirtualAddressChange = 0x60000202;

enum class TimerDelay : uint32_t { kCancel = 0, kPeriodic = 1, kRelative = 2 };

enum class InterfaceType : uint32_t { kNative = 0 };

enum class LocateSearchType : uint32_t { kAllHandles = 0, kByRegisterNotify = 1, kByProtocol = 2 };

inline constexpr uint32_t kOpenProtocolByHandleProtocol = 0x01;
inline constexpr uint32_t kOpenProtocolGetProtocol = 0x02;
inline constexpr uint32_t kOpenProtocolTestProtocol = 0x04;
inline constexpr uint32_t kOpenProtocolByChildController = 0x08;
inline constexpr uint32_t kOpenProtocolByDriver = 0x10;
inline constexpr uint32_t kOpenProtocolExclusive = 0x20;

struct OpenProtocolInformationEntry {
  Handle agent_handle;
  Handle controller_handle;
  uint32_t attributes;
  uint32_t open_count;
};
static_assert(sizeof(OpenProtocolInformationEntry) == 24);

enum class ResetType : uint32_t { kCold = 0, kWarm = 1, kShutdown = 2, kPlatformSpecific = 3 };

inline constexpr uint32_t kVariableNonVolatile = 0x01;
inline constexpr uint32_t kVariableBootServiceAccess = 0x02;
inline constexpr uint32_t kVariableRuntimeAccess = 0x04;
inline constexpr uint32_t kVariableHardwareErrorRecord = 0x08;
inline constexpr uint32_t kVariableTimeBasedAuthenticatedWriteAccess = 0x20;
inline constexpr uint32_t kVariableAppendWrite = 0x40;

struct CapsuleHeader {
  Guid capsule_guid;
  uint32_t header_size;
  uint32_t flags;
  uint32_t capsule_image_size;
};
static_assert(sizeof(CapsuleHeader) == 28);

struct BootServices {
  TableHeader header;

  Tpl(EFIAPI* raise_tpl)(Tpl new_tpl);
  void(EFIAPI* restore_tpl)(Tpl old_tpl);

  Status(EFIAPI* allocate_pages)(AllocateType type, MemoryType memory_type, uint64_t pages, PhysicalAddress* memory);
  Status(EFIAPI* free_pages)(PhysicalAddress memory, uint64_t pages);
  Status(EFIAPI* get_memory_map)(uint64_t* map_size, MemoryDescriptor* map, uint64_t* map_key,
                                 uint64_t* descriptor_size, uint32_t* descriptor_version);
  Status(EFIAPI* allocate_pool)(MemoryType pool_type, uint64_t size, void** buffer);
  Status(EFIAPI* free_pool)(void* buffer);

  Status(EFIAPI* create_event)(uint32_t type, Tpl notify_tpl, EventNotify notify_function, void* notify_context,
                               Event* event);
  Status(EFIAPI* set_timer)(Event event, TimerDelay type, uint64_t trigger_time);
  Status(EFIAPI* wait_for_event)(uint64_t number_of_events, Event* events, uint64_t* index);
  Status(EFIAPI* signal_event)(Event event);
  Status(EFIAPI* close_event)(Event event);
  Status(EFIAPI* check_event)(Event event);

  Status(EFIAPI* install_protocol_interface)(Handle* handle, const Guid* protocol, InterfaceType interface_type,
                                             void* interface);
  Status(EFIAPI* reinstall_protocol_interface)(Handle handle, const Guid* protocol, void* old_interface,
                                               void* new_interface);
  Status(EFIAPI* uninstall_protocol_interface)(Handle handle, const Guid* protocol, void* interface);
  Status(EFIAPI* handle_protocol)(Handle handle, const Guid* protocol, void** interface);
  void* reserved;
  Status(EFIAPI* register_protocol_notify)(const Guid* protocol, Event event, void** registration);
  Status(EFIAPI* locate_handle)(LocateSearchType search_type, const Guid* protocol, void* search_key,
                                uint64_t* buffer_size, Handle* buffer);
  Status(EFIAPI* locate_device_path)(const Guid* protocol, DevicePathProtocol** device_path, Handle* device);
  Status(EFIAPI* install_configuration_table)(const Guid* guid, void* table);

  Status(EFIAPI* load_image)(bool boot_policy, Handle parent_image_handle, DevicePathProtocol* device_path,
                             void* source_buffer, uint64_t source_size, Handle* image_handle);
  Status(EFIAPI* start_image)(Handle image_handle, uint64_t* exit_data_size, Char16** exit_data);
  Status(EFIAPI* exit)(Handle image_handle, Status exit_status, uint64_t exit_data_size, Char16* exit_data);
  Status(EFIAPI* unload_image)(Handle image_handle);
  Status(EFIAPI* exit_boot_services)(Handle image_handle, uint64_t map_key);

  Status(EFIAPI* get_next_monotonic_count)(uint64_t* count);
  Status(EFIAPI* stall)(uint64_t microseconds);
  Status(EFIAPI* set_watchdog_timer)(uint64_t timeout, uint64_t watchdog_code, uint64_t data_size,
                                     Char16* watchdog_data);

  Status(EFIAPI* connect_controller)(Handle controller_handle, Handle* driver_image_handle,
                                     DevicePathProtocol* remaining_device_path, bool recursive);
  Status(EFIAPI* disconnect_controller)(Handle controller_handle, Handle driver_image_handle, Handle child_handle);

  Status(EFIAPI* open_protocol)(Handle handle, const Guid* protocol, void** interface, Handle agent_handle,
                                Handle controller_handle, uint32_t attributes);
  Status(EFIAPI* close_protocol)(Handle handle, const Guid* protocol, Handle agent_handle, Handle controller_handle);
  Status(EFIAPI* open_protocol_information)(Handle handle, const Guid* protocol,
                                            OpenProtocolInformationEntry** entry_buffer, uint64_t* entry_count);

  Status(EFIAPI* protocols_per_handle)(Handle handle, Guid*** protocol_buffer, uint64_t* protocol_buffer_count);
  Status(EFIAPI* locate_handle_buffer)(LocateSearchType search_type, const Guid* protocol, void* search_key,
                                       uint64_t* no_handles, Handle** buffer);
  Status(EFIAPI* locate_protocol)(const Guid* protocol, void* registration, void** interface);
  // Both take (Handle* or Handle, then pairs of const Guid* and void*, ended by a null GUID pointer).
  Status(EFIAPI* install_multiple_protocol_interfaces)(Handle* handle, ...);
  Status(EFIAPI* uninstall_multiple_protocol_interfaces)(Handle handle, ...);

  Status(EFIAPI* calculate_crc32)(const void* data, uint64_t data_size, uint32_t* crc32);

  void(EFIAPI* copy_mem)(void* destination, const void* source, uint64_t length);
  void(EFIAPI* set_mem)(void* buffer, uint64_t size, uint8_t value);
  Status(EFIAPI* create_event_ex)(uint32_t type, Tpl notify_tpl, EventNotify notify_function,
                                  const void* notify_context, const Guid* event_group, Event* event);
};
static_assert(offsetof(BootServices, raise_tpl) == 24);
static_assert(offsetof(BootServices, handle_protocol) == 152);
static_assert(offsetof(BootServices, load_image) == 200);
static_assert(offsetof(BootServices, open_protocol) == 280);
static_assert(offsetof(BootServices, locate_protocol) == 320);
static_assert(offsetof(BootServices, create_event_ex) == 368);
static_assert(sizeof(BootServices) == 376);

struct RuntimeServices {
  TableHeader header;

  Status(EFIAPI* get_time)(Time* time, TimeCapabilities* capabilities);
  Status(EFIAPI* set_time)(const Time* time);
  Status(EFIAPI* get_wakeup_time)(bool* enabled, bool* pending, Time* time);
  Status(EFIAPI* set_wakeup_time)(bool enable, const Time* time);

  Status(EFIAPI* set_virtual_address_map)(uint64_t memory_map_size, uint64_t descriptor_size,
                                          uint32_t descriptor_version, MemoryDescriptor* virtual_map);
  Status(EFIAPI* convert_pointer)(uint64_t debug_disposition, void** address);

  Status(EFIAPI* get_variable)(const Char16* variable_name, const Guid* vendor_guid, uint32_t* attributes,
                               uint64_t* data_size, void* data);
  Status(EFIAPI* get_next_variable_name)(uint64_t* variable_name_size, Char16* variable_name, Guid* vendor_guid);
  Status(EFIAPI* set_variable)(const Char16* variable_name, const Guid* vendor_guid, uint32_t attributes,
                               uint64_t data_size, const void* data);

  Status(EFIAPI* get_next_high_monotonic_count)(uint32_t* high_count);
  void(EFIAPI* reset_system)(ResetType reset_type, Status reset_status, uint64_t data_size, const void* reset_data);

  Status(EFIAPI* update_capsule)(CapsuleHeader** capsule_header_array, uint64_t capsule_count,
                                 PhysicalAddress scatter_gather_list);
  Status(EFIAPI* query_capsule_capabilities)(CapsuleHeader** capsule_header_array, uint64_t capsule_count,
                                             uint64_t* maximum_capsule_size, ResetType* reset_type);
  Status(EFIAPI* query_variable_info)(uint32_t attributes, uint64_t* maximum_variable_storage_size,
                                      uint64_t* remaining_variable_storage_size, uint64_t* maximum_variable_size);
};
static_assert(offsetof(RuntimeServices, get_variable) == 72);
static_assert(sizeof(RuntimeServices) == 136);

struct ConfigurationTable {
  Guid vendor_guid;
  void* vendor_table;
};
static_assert(sizeof(ConfigurationTable) == 24);

struct SystemTable {
  TableHeader header;
  const Char16* firmware_vendor;
  uint32_t firmware_revision;
  Handle console_in_handle;
  SimpleTextInputProtocol* con_in;
  Handle console_out_handle;
  SimpleTextOutputProtocol* con_out;
  Handle standard_error_handle;
  SimpleTextOutputProtocol* std_err;
  RuntimeServices* runtime_services;
  BootServices* boot_services;
  uint64_t number_of_table_entries;
  ConfigurationTable* configuration_table;
};
static_assert(offsetof(SystemTable, con_in) == 48);
static_assert(offsetof(SystemTable, boot_services) == 96);
static_assert(sizeof(SystemTable) == 120);

}  // namespace kova::efi
