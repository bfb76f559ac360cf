#pragma once
// The HII database: registers package lists, lists and exports them, and tells about packages coming and going.

#include "platform/efi/hii_package.h"

namespace kova::efi {

// Kinds of package notification.
inline constexpr uint64_t kHiiNotifyNewPack = 0x01;
inline constexpr uint64_t kHiiNotifyRemovePack = 0x02;
inline constexpr uint64_t kHiiNotifyExportPack = 0x04;
inline constexpr uint64_t kHiiNotifyAddPack = 0x08;

using HiiPackageNotify = Status(EFIAPI*)(uint8_t package_type, const Guid* package_guid,
                                         const HiiPackageHeader* package, HiiHandle handle, uint64_t notify_type);

// Keyboard layouts are passed through, never read here.
struct HiiKeyboardLayout;

struct HiiDatabaseProtocol {
  static constexpr Guid kGuid = {0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};

  Status(EFIAPI* new_package_list)(const HiiDatabaseProtocol* self, const HiiPackageListHeader* package_list,
                                   Handle driver_handle, HiiHandle* handle);
  Status(EFIAPI* remove_package_list)(const HiiDatabaseProtocol* self, HiiHandle handle);
  Status(EFIAPI* update_package_list)(const HiiDatabaseProtocol* self, HiiHandle handle,
                                      const HiiPackageListHeader* package_list);
  // The buffer length is in bytes.
  Status(EFIAPI* list_package_lists)(const HiiDatabaseProtocol* self, uint8_t package_type, const Guid* package_guid,
                                     uint64_t* handle_buffer_length, HiiHandle* handle);
  Status(EFIAPI* export_package_lists)(const HiiDatabaseProtocol* self, HiiHandle handle, uint64_t* buffer_size,
                                       HiiPackageListHeader* buffer);
  Status(EFIAPI* register_package_notify)(const HiiDatabaseProtocol* self, uint8_t package_type,
                                          const Guid* package_guid, HiiPackageNotify package_notify_fn,
                                          uint64_t notify_type, Handle* notify_handle);
  Status(EFIAPI* unregister_package_notify)(const HiiDatabaseProtocol* self, Handle notification_handle);
  Status(EFIAPI* find_keyboard_layouts)(const HiiDatabaseProtocol* self, uint16_t* key_guid_buffer_length,
                                        Guid* key_guid_buffer);
  Status(EFIAPI* get_keyboard_layout)(const HiiDatabaseProtocol* self, const Guid* key_guid,
                                      uint16_t* keyboard_layout_length, HiiKeyboardLayout* keyboard_layout);
  Status(EFIAPI* set_keyboard_layout)(const HiiDatabaseProtocol* self, const Guid* key_guid);
  Status(EFIAPI* get_package_list_handle)(const HiiDatabaseProtocol* self, HiiHandle package_list_handle,
                                          Handle* driver_handle);
};
static_assert(sizeof(HiiDatabaseProtocol) == 88);

}  // namespace kova::efi
