#pragma once
// The one message-box page of the graphical setup: a dimmed screen, a band with a title and a text, and Ok and
// Cancel. Confirmations fill it from a MessageBoxText and a DialogCode and show it; its buttons then act on the
// code (confirmations.h). The same page, built afresh for each call, is the modal message box that returns an
// answer: with one button, Ok and Cancel, or Yes and No.

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/status.h"
#include "gui/items/item_tree.h"
#include "platform/efi/hii_package.h"

namespace kova::gui {

// What the Ok and Cancel buttons of a message box do.
enum class DialogCode : uint32_t {
  kNone = 0,
  kSaveAndExit = 1,
  kExitWithoutSaving = 2,
  kSaveValues = 3,
  kLoadPrevious = 4,
  kLoadDefaults = 5,
  kSaveUserDefaults = 6,
  kRestoreUserDefaults = 7,
  kSaveAndReset = 9,
  kResetWithoutSaving = 10,
  kBootOrderExit = 15,
  kLeaveSetup = 16,
  kClearPassword = 18,
  kRetryPassword = 19,
  kNotice = 20,
  kNoFile = 21,
  kAnswer = 22,
  kBbsMenuExit = 24,
};

// A title and a text of the driver's own strings.
struct MessageBoxText {
  efi::StringId title = 0;
  efi::StringId text = 0;
};

namespace message_text {
inline constexpr MessageBoxText kLoadPrevious{32, 33};
inline constexpr MessageBoxText kLoadOptimized{37, 39};
inline constexpr MessageBoxText kSaveValues{46, 47};
inline constexpr MessageBoxText kSaveAndExit{40, 42};
inline constexpr MessageBoxText kExit{48, 49};
inline constexpr MessageBoxText kSaveAndReset{43, 45};
inline constexpr MessageBoxText kReset{50, 51};
inline constexpr MessageBoxText kUserDefaults{52, 47};
inline constexpr MessageBoxText kRestoreUser{53, 54};
inline constexpr MessageBoxText kInvalidPassword{71, 20};
inline constexpr MessageBoxText kClearPassword{72, 70};
inline constexpr MessageBoxText kRetryPassword{71, 55};
inline constexpr MessageBoxText kSecureBoot{72, 73};
inline constexpr MessageBoxText kNoFile{71, 121};
inline constexpr MessageBoxText kInvalidInputRange{71, 74};
inline constexpr MessageBoxText kGeneralHelp{1112, 178};
}  // namespace message_text

// The box types of ShowMessageBox.
enum class MessageBoxType : uint8_t { kOk = 1, kOkCancel = 2, kYesNo = 3 };

// The shared page (built when graphical setup starts) and its root; null before.
void BuildMessageBoxPage();
void FreeMessageBoxPage();
ItemNode* MessageBoxRoot();
// Fills a dialog page's title, text and buttons and gives both buttons the code. A page whose root is not a dialog
// root is left as it is.
void SetMessageBoxContent(ItemNode& root, const MessageBoxText& text, DialogCode code);
// The code that the shared page's buttons carry now.
DialogCode MessageBoxCode();

// The modal box: 0 for Ok or Yes, 1 for Cancel, No or ESC.
uint8_t ShowMessageBox(const MessageBoxText& text, MessageBoxType type);
// The same with texts of the driver's package: both as ids; the title as an id and the text as it stands; both
// as they stand (each set into ids of its own, which later calls reuse). The answer goes to `answer` when given.
Status ShowMessageBoxIds(efi::StringId title, efi::StringId text, MessageBoxType type, uint8_t* answer);
Status ShowMessageBoxIdText(efi::StringId title, std::u16string_view text, MessageBoxType type, uint8_t* answer);
Status ShowMessageBoxText(std::u16string_view title, std::u16string_view text, MessageBoxType type, uint8_t* answer);

}  // namespace kova::gui
