#pragma once
// The POST front end's boxes and menus on the text screen: what the popup operations of the POST front-end protocol
// run when no outside provider draws them. Each takes the arguments of its protocol operation unchanged. The modal
// ones (message box, choice menu, option box, input form) return when the user decides; the info box and the
// progress box stay on the screen until their time-out or their close.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::post {

struct PostMenuItem;

// An item's callback, run when the item is chosen; the menu stays open after it. `index` points at the chosen index
// into the caller's array, which `value` also carries.
using PostMenuCallback = Status(EFIAPI*)(void* context, void* popup, uint16_t* index, uint64_t value);

enum class PostMenuItemState : uint8_t {
  kNormal = 0,
  kDisabled = 1,  // shown greyed; the arrows pass it, its hot key does not choose it
  kHotKey = 2,    // not listed; its hot key reports it without moving the selection
  kHidden = 3,    // not listed, never matched
};

// One entry of a choice menu, as other drivers build it.
struct PostMenuItem {
  uint16_t string_id;  // in the menu's package; kMenuSeparator or kMenuUnlisted
  uint16_t reserved0;
  uint16_t scan_code;  // the hot key; all three zero for none
  char16_t character;
  uint32_t shift_state;
  uint32_t reserved1;
  PostMenuCallback callback;  // may be null
  void* context;
  PostMenuItemState state;
  uint8_t reserved2[7];
};
static_assert(sizeof(PostMenuItem) == 40);
static_assert(offsetof(PostMenuItem, callback) == 16 && offsetof(PostMenuItem, state) == 32);

inline constexpr uint16_t kMenuSeparator = 0;
inline constexpr uint16_t kMenuUnlisted = 1;  // keeps only its hot key

// A key as the option box's filter lists it, and as the option and progress boxes report a key.
struct PostKey {
  uint16_t scan_code;
  char16_t character;
  uint32_t shift_state;
};
static_assert(sizeof(PostKey) == 8);

enum class InputKind : uint8_t {
  kDigits = 1,
  kLetters = 2,
  kLettersAndDigits = 3,
  kValidated = 4,  // the caller's validator decides
  // any other value accepts every character
};

// One field of an input form. The buffer holds the initial text on entry and receives the result; it must have room
// for maximum_length characters and the terminator.
struct InputFormField {
  uint16_t label_id;
  uint8_t maximum_length;
  uint8_t kind;  // an InputKind
  uint8_t masked;
  char16_t* text;
};
static_assert(sizeof(InputFormField) == 16 && offsetof(InputFormField, text) == 8);

// True when the character may enter the field; called only for fields of kind kValidated.
using InputValidator = bool(EFIAPI*)(uint16_t field, char16_t character, const char16_t* text);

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
