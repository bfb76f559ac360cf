#include "gui/session/post_boxes.h"

#include <span>
#include <string_view>

#include "gui/dialogs/list_popup.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/progress_box.h"
#include "post/flow/post_front_end.h"

namespace kova::gui {
namespace {

std::u16string_view TextOf(const char16_t* text) { return text != nullptr ? std::u16string_view(text) : u""; }

Status EFIAPI GraphicalMessageBox(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed) {
  const auto box_type = type == 1   ? MessageBoxType::kOk
                        : type == 3 ? MessageBoxType::kYesNo
                                    : MessageBoxType::kOkCancel;
  return ShowMessageBoxText(TextOf(title), TextOf(message), box_type, pressed);
}

Status EFIAPI GraphicalChoiceMenu(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, post::PostMenuItem* items,
                                  uint16_t count, uint16_t* chosen) {
  if (items == nullptr) return Status::kInvalidParameter;
  return ShowListPopup(handle, title_id, help_id, std::span<const post::PostMenuItem>(items, count), chosen);
}

Status EFIAPI NoProgressStart(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t) { return Status::kSuccess; }
Status EFIAPI NoProgressStep() { return Status::kSuccess; }

Status EFIAPI GraphicalStatusTextBox(uint8_t action, const char16_t* title, const char16_t* message,
                                     const char16_t* /*footer*/, uint64_t percentage, void** box,
                                     post::PostKey* /*key*/) {
  return ShowProgressBoxSlot(action, TextOf(title), TextOf(message), percentage, box != nullptr);
}

struct Kept {
  bool replaced = false;
  post::PostFrontEndProtocol post{};
};
Kept& Saved() {
  static Kept kept;
  return kept;
}

}  // namespace

void ReplacePostBoxes() {
  Kept& kept = Saved();
  if (kept.replaced) return;
  post::PostFrontEndProtocol& front = post::GetPostFrontEnd();
  kept.post = front;
  kept.replaced = true;
  front.choice_menu = GraphicalChoiceMenu;
  front.message_box = GraphicalMessageBox;
  front.progress_start = NoProgressStart;
  front.progress_step = NoProgressStep;
  front.status_text_box = GraphicalStatusTextBox;
}

void RestorePostBoxes() {
  Kept& kept = Saved();
  if (!kept.replaced) return;
  post::PostFrontEndProtocol& front = post::GetPostFrontEnd();
  front.choice_menu = kept.post.choice_menu;
  front.message_box = kept.post.message_box;
  front.progress_start = kept.post.progress_start;
  front.progress_step = kept.post.progress_step;
  front.status_text_box = kept.post.status_text_box;
  kept.replaced = false;
  FreeProgressBox();
}

}  // namespace kova::gui
