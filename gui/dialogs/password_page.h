#pragma once
// The password page of an engine password question: the current password (only when one is set), the new one and
// its confirmation. Ok validates: a wrong current password, a new password that differs from its confirmation or
// lies outside the question's lengths are refused with a message box that leads back here; a right current
// password with both new fields empty asks before the password is cleared.
//
// Whether a current password is required is decided from the stored value at every validation, and every typed
// text is overwritten as soon as it has been used.

#include <cstdint>
#include <string>

#include "common/engine_action.h"
#include "engine/tables/engine_tables.h"
#include "gui/items/item_tree.h"

namespace kova::gui {

enum class PasswordResult : uint8_t { kStored = 1, kClear = 2, kInvalid = 3, kWrongCurrent = 4 };

// The three texts as typed; ValidatePasswordInput overwrites them.
struct PasswordEntry {
  std::u16string current;
  std::u16string fresh;
  std::u16string confirm;
};

// Checks the entry against the question's stored value and stores a new password in the variable cache.
PasswordResult ValidatePasswordInput(const engine::ControlRecord& question, PasswordEntry& entry);
// Stores an empty password for the question.
void ClearQuestionPassword(const engine::ControlRecord& question);

// Shows the password page for the question over the setup page.
void OpenPasswordPage(const engine::ControlRecord& question);
// A key typed while the question's row has the focus: the page opens for the question when it is not shown, and the
// key goes to its focused field (a character is added, backspace takes the last one away).
void PasswordKeyInput(const engine::ControlRecord& question, EngineAction action);
// Whether a password field takes the character: printable ASCII only, what every driver can read back.
bool IsPasswordCharacter(char16_t c);
// Whether the descriptor is one of the page's three fields.
bool IsPasswordField(const ItemDescriptor& descriptor);
// The page's root while it exists.
ItemNode* PasswordRoot();
// The confirmations that the page's messages lead to.
void ClearPasswordOfPage();
void ReopenPasswordPage();
void FreePasswordPage();

}  // namespace kova::gui
