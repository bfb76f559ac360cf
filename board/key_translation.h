#pragma once
// How the board's key-code service turns a key of the console's extended input into its key record: the physical
// key is looked up from the character or scan code (a US layout), and the shift that merely chose the character
// is dropped, so that callers match 'A' and '?' without caring how they were typed.

#include "platform/efi/key_code_input.h"

namespace kova::board {

// `previous_toggles` is the toggle state of the key before; a partial key that changed a lock state is that lock key.
efi::KeyCodeRecord TranslateKey(const efi::KeyData& key, uint8_t previous_toggles);

// The physical key of a character or a scan code; kNone when the board's layout has no such key.
efi::KeyPosition KeyPositionOf(uint16_t scan_code, char16_t character);

}  // namespace kova::board
