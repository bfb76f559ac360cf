#pragma once
// What the variable cache, the defaults and the save, discard and load operations need from the rest of the driver:
// the form-package parser, the configuration routing, the driver callbacks and conditions, the boot manager's option
// tables and the front end's confirmations. The driver connects each at start; one that nothing supplies is
// skipped as described at its field.

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/store/boot_options.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

// The yes/no questions that the operations ask, each a title and a message of the driver's string package.
enum class Confirmation : uint8_t {
  kDiscard,
  kFailSafeDefaults,
  kOptimizedDefaults,
  kSave,
  kSaveAndExit,
  kExitWithoutSaving,
  kSaveAndReset,
  kResetWithoutSaving,
  kUserDefaults,
};

struct ConfirmationText {
  uint16_t title;
  uint16_t message;
};
ConfirmationText TextOf(Confirmation confirmation);

// The action of a callback that a driver gets when the standard defaults are loaded.
inline constexpr uint32_t kBrowserActionDefaultStandard = 0x1000;
inline constexpr uint32_t kBrowserActionRetrieve = 2;
inline constexpr uint32_t kBrowserActionFormOpen = 3;

struct StoreSeams {
  // The question's offset in its variable and its storage width, from its opcode. Without them no control
  // default can be placed, and the defaults come from the stores and the current values alone.
  std::optional<uint16_t> (*question_offset)(const ControlRecord& control) = nullptr;
  uint16_t (*storage_width)(const ControlRecord& control) = nullptr;
  // A password or string question's maximum length in characters.
  uint16_t (*question_maximum)(const ControlRecord& control) = nullptr;
  // Whether a password question's value is stored encoded; without it, those of the two password variables are.
  bool (*password_needs_encoding)(const ControlRecord& control) = nullptr;

  // A variable kept by its driver's HII configuration: read `size` bytes, and write a value. Without them such a
  // variable can't be read or written.
  Result<Bytes> (*read_through_hii)(uint32_t index, const VariableRecord& record) = nullptr;
  Status (*write_through_hii)(uint32_t index, const VariableRecord& record, ByteView value) = nullptr;

  // An interactive control's callback with a browser action; EFI_UNSUPPORTED when the driver left it to the engine.
  Status (*control_callback)(const ControlRecord& control, uint32_t action) = nullptr;
  // The callbacks of every open form with a browser action.
  void (*form_callbacks)(uint32_t action) = nullptr;
  // Set around the loading of defaults, while the drivers' callbacks run.
  void (*callbacks_active)(bool active) = nullptr;
  // True when a no-submit condition (or the running text page's inconsistency check) refuses the save; it has shown
  // its message.
  bool (*save_refused)() = nullptr;
  // Parses the form packages of the other drivers.
  Status (*parse_form_packages)() = nullptr;

  // The front end's yes/no box; true for Yes. Without it nothing that needs a confirmation happens.
  bool (*confirm)(Confirmation confirmation) = nullptr;
  // The text-mode application's refresh after values changed under it (none in this build); `language` when the
  // language changed.
  void (*refresh_text_application)(bool language) = nullptr;
  // The front end's pages of a page that a driver added, the opening of a page (the one it asked to stay on across
  // an update), and the parent that a driver page without one gets.
  void (*build_form_pages)(const PageRecord& page) = nullptr;
  void (*open_form_page)(uint16_t page_id) = nullptr;
  uint16_t (*default_parent_page)() = nullptr;

  // The boot manager's option tables; empty when it supplies none.
  std::span<BootOptionRecord> (*boot_options)() = nullptr;
  std::span<BootOptionRecord> (*driver_options)() = nullptr;
  // The selected boot option, whose member count variable 15 mirrors: its number, and the member count of the
  // option with that number after the cache changed (nothing when it no longer exists).
  std::optional<uint16_t> (*selected_boot_option)() = nullptr;
  std::optional<uint16_t> (*reselect_boot_option)(std::optional<uint16_t> number) = nullptr;
  // A control's write into LegacyDevOrder, turned into the whole new value; an error writes the control's bytes.
  Result<Bytes> (*set_bbs_priority)(ByteView cached, size_t offset, ByteView value) = nullptr;
  // The default LegacyDevOrder with its groups in the order of the stored BootOrder, of the same size.
  Result<Bytes> (*sort_legacy_groups)(ByteView defaults) = nullptr;
  // Options that setup deleted: a save deletes their variables, a discard puts them back into the tables.
  void (*delete_removed_options)() = nullptr;
  void (*restore_removed_options)() = nullptr;
};

// The front end asks to stay on the form it shows when that form's package list changes under it: the form of
// that list with that form id opens again after the update (the driver list when the form is gone).
struct StayOnPageRequest {
  bool requested = false;
  HiiHandleValue handle = 0;
  uint16_t form_id = 0;
};
StayOnPageRequest& GetStayOnPageRequest();

const StoreSeams& GetStoreSeams();
void SetStoreSeams(const StoreSeams& seams);

}  // namespace kova::engine
