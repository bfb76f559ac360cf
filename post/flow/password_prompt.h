#pragma once
// The boot password prompt: a box on the text screen, a masked entry, and the comparison with the two password
// fields of the engine's password record. Its result is the access level: the first field's password gives the
// user level when the second field is set too (boot, but no setup from POST); otherwise a match gives full access.
// Every typed character and every form made of it is wiped before its memory goes back.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::post {

inline constexpr size_t kPasswordEntryLength = 20;
inline constexpr uint32_t kPasswordAttempts = 3;

// The whole prompt; the counter loses one for every wrong password. 0 when none was left.
uint8_t PromptBootPassword(uint32_t* attempts);
// The outside provider's check when one is installed (mode 0 at power-on, 1 before setup), else the prompt with
// three attempts.
uint8_t RunBootPasswordCheck(uint64_t mode);

// Stores the level and writes "SystemAccess" (1 for the user level, 0 for full); nothing is written for 0.
Status SetSystemAccess(uint8_t level);

// Which field an entry matches in an 81-byte record: 2 wins over 1; 0 for none, for an uninstalled field and for a
// record of another size.
uint8_t MatchPasswordEntry(std::u16string_view entry, ByteView record);
// The level that a matched field gives.
uint8_t AccessLevelFor(uint8_t field, uint8_t installed_bits);

// The box with its title, and where the entry goes.
void DrawPasswordBox(uint16_t title_id, int width, int* column, int* row);
// One line in the entry row; with `wait`, shown until Enter and then erased.
void ShowPasswordPrompt(int width, uint16_t string_id, int column, int row, bool wait);
// A masked entry of printable ASCII into `buffer` (room for `maximum` characters and the terminator):
// EFI_SUCCESS on Enter, EFI_ABORTED on escape (the buffer emptied).
Status ReadMaskedString(std::span<char16_t> buffer, size_t maximum, int column, int row);

}  // namespace kova::post
