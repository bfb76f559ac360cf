#pragma once
// The choice menu of the setup driver's POST front end, as another driver calls it: the user picks one of a list
// of strings of the caller's package. While setup runs the menu is the setup's list popup, over the setup's screen.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// One entry of the menu as the front end takes it; the hot key, the callback and the state stay zero (a plain,
// selectable entry).
struct ChoiceEntry {
  uint16_t string_id;
  uint16_t reserved0;
  uint16_t scan_code;
  char16_t character;
  uint32_t shift_state;
  uint32_t reserved1;
  void* callback;
  void* context;
  uint8_t state;
  uint8_t reserved2[7];
};
static_assert(sizeof(ChoiceEntry) == 40);
static_assert(offsetof(ChoiceEntry, callback) == 16 && offsetof(ChoiceEntry, state) == 32);

using ChoiceMenuOperation = Status(EFIAPI*)(efi::HiiHandle package, uint16_t title, uint16_t help, ChoiceEntry* entries,
                                            uint16_t count, uint16_t* chosen);

// The position in `entries` of the entry chosen. EFI_NOT_READY without the front end, EFI_UNSUPPORTED when the
// user chose nothing.
Result<uint16_t> ShowChoiceMenu(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                std::span<const efi::StringId> entries);

}  // namespace kova::board
