#pragma once
// The setup driver's UI service, as the driver installs it and as the board's pages and platform handlers call it:
// the engine's variable cache and variable list, its message boxes, the graphical edit box, the profile page and the
// loading of the standard defaults, in this order. The driver implements it (post/dialogs/ui_service.h).

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/board/profile_callback.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// Slot 0's record: the cache and the variable list in use (the engine's own objects, for the board's code that is
// built with the driver).
struct UiEngineTables {
  void* variable_cache;
  const void* variables;
  uint64_t variable_count;
};

// Slot 3's request.
struct UiMessageRequest {
  uint16_t reserved0;
  uint16_t title_id;
  uint32_t reserved1;
  efi::HiiHandle handle;
  uint16_t message_id;
  uint8_t reserved2[6];
};
static_assert(sizeof(UiMessageRequest) == 24 && offsetof(UiMessageRequest, handle) == 8 &&
              offsetof(UiMessageRequest, message_id) == 16);

// Slot 8's argument: what the board does with a profile's bytes.
using UiProfileCallback = ProfileCallback;

// {451175CF-377B-4BBC-B0C3-F592C4920871}
struct UiServiceProtocol {
  static constexpr efi::Guid kGuid = {0x451175CF, 0x377B, 0x4BBC, {0xB0, 0xC3, 0xF5, 0x92, 0xC4, 0x92, 0x08, 0x71}};

  Status(EFIAPI* get_engine_tables)(UiEngineTables* tables);
  Status(EFIAPI* write_listed_variable)(uint32_t index, const void* data, uint64_t size);
  // `size` holds the buffer's room and receives the value's size; EFI_BUFFER_TOO_SMALL when it does not fit.
  Status(EFIAPI* read_listed_variable)(uint32_t index, void* buffer, uint64_t* size);
  uint8_t(EFIAPI* show_message_box_by_token)(const UiMessageRequest* request, uint8_t type);
  // The live cached bytes of a listed variable: writes into them change the cache.
  Status(EFIAPI* find_cached_variable)(const char16_t* name, const efi::Guid* guid, void** buffer, uint64_t* size);
  uint64_t(EFIAPI* get_edit_key_busy_flags)();
  uint64_t(EFIAPI* zero_method)();
  Status(EFIAPI* show_edit_box)(efi::HiiHandle handle, uint16_t title_id, uint16_t prompt_id, char16_t* buffer,
                                uint64_t size);
  Status(EFIAPI* launch_profile_page)(UiProfileCallback callback);
  void(EFIAPI* load_defaults)();
};
static_assert(sizeof(UiServiceProtocol) == 80);

}  // namespace kova::board
