#pragma once
// The setup driver's POST front-end interface, as the driver installs it and as the board and other drivers call
// it: its 18 operations in order, and the records that its menus, boxes and input forms take. The driver's POST
// flow implements it (post/flow/post_front_end.h); the board calls operation 0 to run the power-on flow and the
// choice menu for its tools.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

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

// {8A91B1E1-56C7-4ADC-ABEB-1C2CA1729EFF}
struct PostFrontEndProtocol {
  static constexpr efi::Guid kGuid = {0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

  Status(EFIAPI* run_post_flow)();
  Status(EFIAPI* write_message)(const char16_t* text);
  Status(EFIAPI* write_message_at_cursor)(const char16_t* text, uint64_t mode);
  Status(EFIAPI* draw_graphic_text)(const char16_t* text, int64_t dx, int64_t dy, uint32_t placement,
                                    uint32_t foreground, uint32_t background);
  Status(EFIAPI* message_box)(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed);
  Status(EFIAPI* show_post_screen)();
  Status(EFIAPI* set_cursor)(uint64_t column, uint64_t row);
  Status(EFIAPI* get_cursor)(uint64_t* column, uint64_t* row);
  Status(EFIAPI* progress_start)(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps);
  Status(EFIAPI* progress_step)();
  uint32_t(EFIAPI* query_phase)();
  Status(EFIAPI* info_box)(const char16_t* title, const char16_t* message, uint64_t timeout_seconds, efi::Event* event);
  Status(EFIAPI* set_text_attribute)(uint8_t attribute);
  Status(EFIAPI* choice_menu)(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, PostMenuItem* items,
                              uint16_t count, uint16_t* chosen);
  Status(EFIAPI* option_message_box)(const char16_t* title, const char16_t* message, const char16_t* footer,
                                     uint32_t style, uint8_t type, const uint16_t* button_ids, uint16_t button_count,
                                     const PostKey* keys, uint16_t key_count, uint8_t* pressed, PostKey* key);
  Status(EFIAPI* status_text_box)(uint8_t action, const char16_t* title, const char16_t* message,
                                  const char16_t* footer, uint64_t percentage, void** box, PostKey* key);
  Status(EFIAPI* get_text_attribute)(uint8_t* attribute);
  Status(EFIAPI* input_form)(efi::HiiHandle handle, uint16_t title_id, InputFormField* fields, uint16_t count,
                             InputValidator validator);
};
static_assert(sizeof(PostFrontEndProtocol) == 18 * sizeof(void*));

}  // namespace kova::board
