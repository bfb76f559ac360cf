#pragma once
// The form browser that other drivers call to show their forms, and that reads and writes the browser's copy of a
// variable store while a form is open.

#include "platform/efi/hii_config.h"

namespace kova::efi {

struct ScreenDescriptor {
  uint64_t left_column;
  uint64_t right_column;
  uint64_t top_row;
  uint64_t bottom_row;
};
static_assert(sizeof(ScreenDescriptor) == 32);

struct FormBrowser2Protocol {
  static constexpr Guid kGuid = {0xB9D4C360, 0xBCFB, 0x4F9B, {0x92, 0x98, 0x53, 0xC1, 0x36, 0x98, 0x22, 0x58}};

  Status(EFIAPI* send_form)(const FormBrowser2Protocol* self, HiiHandle* handles, uint64_t handle_count,
                            const Guid* formset_guid, FormId form_id, const ScreenDescriptor* screen_dimensions,
                            BrowserActionRequest* action_request);
  // The size is in bytes; results_data is a configuration string without its routing header.
  Status(EFIAPI* browser_callback)(const FormBrowser2Protocol* self, uint64_t* results_data_size, Char16* results_data,
                                   bool retrieve_data, const Guid* variable_guid, const Char16* variable_name);
};
static_assert(sizeof(FormBrowser2Protocol) == 16);

}  // namespace kova::efi
