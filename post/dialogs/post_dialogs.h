#pragma once
// The POST front end's boxes and menus on the text screen: what the popup operations of the POST front-end protocol
// run when no outside provider draws them. Each takes the arguments of its protocol operation unchanged. The modal
// ones (message box, choice menu, option box, input form) return when the user decides; the info box and the
// progress box stay on the screen until their time-out or their close.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/board/post_front_end.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::post {

// The records of the POST front-end interface (platform/board/post_front_end.h).
using board::InputFormField;
using board::InputKind;
using board::InputValidator;
using board::kMenuSeparator;
using board::kMenuUnlisted;
using board::PostKey;
using board::PostMenuCallback;
using board::PostMenuItem;
using board::PostMenuItemState;

// Message box types: the low nibble the buttons, the high nibble the message's alignment.
inline constexpr uint8_t kBoxNoButtons = 0;
inline constexpr uint8_t kBoxOk = 1;
inline constexpr uint8_t kBoxOkCancel = 2;
inline constexpr uint8_t kBoxYesNo = 3;
inline constexpr uint8_t kBoxCallerButtons = 4;
inline constexpr uint8_t kBoxProgress = 5;
inline constexpr uint8_t kNoButtonChosen = 0xFF;

// Progress box actions.
inline constexpr uint8_t kProgressOpen = 1;
inline constexpr uint8_t kProgressUpdate = 2;
inline constexpr uint8_t kProgressClose = 3;

// The option box's style bit that clears the screen before the box is shown.
inline constexpr uint32_t kStyleClearScreen = 0x1000;

// A modal message box; `pressed` gets the button (0 the first, 1 the second or escape), kNoButtonChosen when the
// box could not be made. EFI_SUCCESS in both cases.
Status RunPostMessageBox(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed);

// A box without buttons that stays on the screen; with a time-out (in seconds) a timer closes it, and its event is
// stored through `event`.
Status RunInfoBox(const char16_t* title, const char16_t* message, uint64_t timeout_seconds, efi::Event* event);

// A modal choice menu of the caller's items (`handle` null for the driver's own strings). `chosen` holds the
// initial index on entry and the chosen one, an index into `items`, on return; EFI_ABORTED on escape.
Status RunPostMenu(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, PostMenuItem* items, uint16_t count,
                   uint16_t* chosen);

// A modal box with a style, an optional footer, caller buttons (type 4, up to 4) and keys that end it: a key of the
// filter ends the box and is copied to `key`, leaving `pressed` alone.
Status RunOptionMessageBox(const char16_t* title, const char16_t* message, const char16_t* footer, uint32_t style,
                           uint8_t type, const uint16_t* button_ids, uint16_t button_count, const PostKey* keys,
                           uint16_t key_count, uint8_t* pressed, PostKey* key);

// A progress box: open (the box goes to `box`), update (a new percentage and, when given, message; a key pressed
// meanwhile goes to `key`), close.
Status RunStatusTextBox(uint8_t action, const char16_t* title, const char16_t* message, const char16_t* footer,
                        uint64_t percentage, void** box, PostKey* key);

// A modal form of labelled entry fields; enter on the last field accepts and copies every text back, escape
// returns EFI_ABORTED and changes nothing.
Status RunInputForm(efi::HiiHandle handle, uint16_t title_id, InputFormField* fields, uint16_t count,
                    InputValidator validator);

}  // namespace kova::post
