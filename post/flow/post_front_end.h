#pragma once
// The POST front-end interface: 18 operations that the platform's boot manager, other drivers and the engine call.
// Operation 0 runs the power-on flow; the others write POST messages, draw text on the logo screen, show boxes and
// menus, keep the POST cursor, the progress bar and the text attribute. Most of them are handed to an outside POST
// UI provider when one is installed; the graphical setup replaces five of them while it runs.

#include <cstdint>
#include <string>

#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"
#include "platform/efi/system_table.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::post {

// The interface's layout and GUID are the board's to call (platform/board/post_front_end.h).
using board::PostFrontEndProtocol;

// The driver's one instance, filled with the POST versions of every operation.
PostFrontEndProtocol& GetPostFrontEnd();
// The POST versions, for whoever replaced some of them and puts them back.
const PostFrontEndProtocol& PostFrontEndDefaults();

// The logo-cleared interface: another driver that removed the boot logo from the screen says so.
struct LogoClearedProtocol {
  static constexpr efi::Guid kGuid = {0x73905351, 0xEB4D, 0x4637, {0xA8, 0x3B, 0xD1, 0xBF, 0x6C, 0x1C, 0x48, 0xEB}};
  Status(EFIAPI* notify_logo_cleared)();
};
LogoClearedProtocol& GetLogoCleared();

// An outside POST user-interface provider; each member has the arguments of the operation that it replaces.
struct PostUiProviderProtocol {
  static constexpr efi::Guid kGuid = {0x113FD31A, 0xBE8B, 0x418B, {0xB0, 0x34, 0x7E, 0xAF, 0xE5, 0xC6, 0x0C, 0x99}};

  decltype(PostFrontEndProtocol::message_box) message_box;
  decltype(PostFrontEndProtocol::progress_start) progress_start;
  decltype(PostFrontEndProtocol::progress_step) progress_step;
  decltype(PostFrontEndProtocol::query_phase) query_phase;
  decltype(PostFrontEndProtocol::info_box) info_box;
  decltype(PostFrontEndProtocol::choice_menu) choice_menu;
  decltype(PostFrontEndProtocol::option_message_box) option_message_box;
  decltype(PostFrontEndProtocol::status_text_box) status_text_box;
  decltype(PostFrontEndProtocol::input_form) input_form;
  Status(EFIAPI* masked_input)(char16_t* buffer, uint64_t maximum, uint64_t column, uint64_t row);
  Status(EFIAPI* password_box)(uint16_t title_id, uint64_t width, uint64_t* column, uint64_t* row);
  Status(EFIAPI* password_prompt_line)(uint64_t width, uint16_t string_id, uint64_t column, uint64_t row,
                                       bool wait_for_enter);
  Status(EFIAPI* init)(efi::Handle image, efi::SystemTable* system_table);
  void* reserved;
  Status(EFIAPI* share_data)(uint64_t index, uint64_t direction, void* first, void* second);
  uint32_t(EFIAPI* check_boot_password)(uint64_t mode);
};
static_assert(offsetof(PostUiProviderProtocol, masked_input) == 72 && offsetof(PostUiProviderProtocol, init) == 96 &&
              offsetof(PostUiProviderProtocol, share_data) == 112 &&
              offsetof(PostUiProviderProtocol, check_boot_password) == 120);

// The provider when one is installed: located once and kept, the shared cells handed over and its Init called
// at every use. Null when there is none (it is looked for again next time).
PostUiProviderProtocol* AttachPostUiProvider();

// Operation 0: the power-on flow.
Status EFIAPI RunPostFlow();

// Registers for the arrival of the consoles; the POST screen starts once the first four have arrived.
Status RegisterConsoleNotifications();
// The one guarded start of the POST screen (sign-on, password check, logo or text screen, hot-key timer).
void StartPostScreenOnce();

// The option message box with one "Ok" button and the two texts of the driver's own strings.
Status ShowSecurityNotice(efi::StringId title, efi::StringId message);

// The power-on password check when the POST screen started before the platform connected its devices.
void RunPendingPasswordCheck();

// Closes the flow's events and frees the text screen, for a driver that does not stay.
void ReleasePostFlow();

}  // namespace kova::post
