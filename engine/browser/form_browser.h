#pragma once
// The platform's form browser: other drivers call SendForm to have their forms shown, and read or change the
// browser's copy of a variable through BrowserCallback while the engine is calling into them.

#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/form_browser.h"

namespace kova::engine {

// What the browser needs of the rest of the driver: the variable cache, the parser, the POST screen and the setup
// session. The driver connects them at start; a missing one is skipped as its field says.
struct FormBrowserSeams {
  // The cached value of a variable (its whole size), and a write into it. Without them BrowserCallback finds no
  // value and does nothing.
  std::optional<Bytes> (*cache_copy)(uint32_t index) = nullptr;
  Status (*cache_set)(uint32_t index, size_t offset, ByteView data) = nullptr;
  // Before a write into LegacyDevOrder: points the variable at the selected legacy group again; false when that
  // group is gone, and nothing is written.
  bool (*reselect_legacy_group)() = nullptr;

  // True while a setup session runs (or the text application exists): SendForm is refused then.
  bool (*session_active)() = nullptr;
  // The POST front end's message box (title, text, type); without it the refusal shows nothing.
  void (*message_box)(const char16_t* title, const char16_t* text, uint8_t type) = nullptr;
  // Starts the POST screen unless it runs.
  void (*init_post_screen)() = nullptr;
  // Whether the package list carries a form set.
  bool (*has_form_set)(efi::HiiHandle handle) = nullptr;
  // Builds the variable cache, without defaults, when there is none yet.
  void (*ensure_variable_cache)() = nullptr;
  void (*update_title_strings)() = nullptr;
  // Stops the POST hot-key poll and saves the enter-setup request; the second restores it.
  bool (*save_enter_setup_request)() = nullptr;
  void (*restore_enter_setup_request)(bool requested) = nullptr;
  // The setup session over the parsed forms; without it SendForm has nothing to show (EFI_NOT_READY).
  Status (*run_graphical_setup)() = nullptr;
  // Drops form updates that arrived during the call, and the NVRAM snapshot.
  void (*discard_pending_form_updates)() = nullptr;
  void (*free_nvram_snapshot)() = nullptr;
};

const FormBrowserSeams& GetFormBrowserSeams();
void SetFormBrowserSeams(const FormBrowserSeams& seams);

// The interface to install; it lives for the life of the driver.
efi::FormBrowser2Protocol* GetFormBrowser2();

// Removes a Form Browser 2 that another driver installed first, so that exactly one serves the platform.
void RemovePriorFormBrowser();

Status EFIAPI SendForm(const efi::FormBrowser2Protocol* self, efi::HiiHandle* handles, uint64_t handle_count,
                       const efi::Guid* formset_guid, efi::FormId form_id, const efi::ScreenDescriptor* screen,
                       efi::BrowserActionRequest* action_request);
Status EFIAPI BrowserCallback(const efi::FormBrowser2Protocol* self, uint64_t* results_data_size,
                              efi::Char16* results_data, bool retrieve_data, const efi::Guid* variable_guid,
                              const efi::Char16* variable_name);

// The response for a variable's whole block: the header with "&OFFSET=0&WIDTH=<size>" and the VALUE the router
// gives. Name/value stores are EFI_UNSUPPORTED.
Result<std::u16string> ExtractVariableConfig(const VariableRecord& record, ByteView block, std::u16string_view header);

}  // namespace kova::engine
