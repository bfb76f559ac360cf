#include "engine/text/password_control.h"

#include "common/wide_text.h"
#include "engine/expr/control_callbacks.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/settings/passwords.h"
#include "engine/store/variable_cache.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/edit_popup.h"
#include "engine/text/message_box.h"
#include "engine/text/setup_app.h"
#include "engine/text/string_control.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

constexpr uint16_t kErrorTitle = 71;
constexpr uint16_t kWarningTitle = 72;
constexpr uint16_t kInvalidPassword = 20;
constexpr uint16_t kClearOldPassword = 70;
constexpr uint16_t kInvalidRange = 74;
constexpr uint16_t kEnterCurrent = 67;
constexpr uint16_t kCreateNew = 68;
constexpr uint16_t kConfirmNew = 69;

bool UpperCased(uint32_t variable) {
  return variable == variable_index::kPasswords || variable == variable_index::kDiskSecurity;
}

void Forget(std::optional<std::u16string>& text) {
  if (text) WipeString(*text);
  text.reset();
}

}  // namespace

PasswordControl::~PasswordControl() { WipeString(edit_text_); }

Status PasswordControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const ColorScheme colors = QueryTextColors();
  foreground_ = colors[7];
  background_ = colors[6];
  selected_foreground_ = colors[5];
  selected_background_ = colors[4];
  TakeHelpId(header_, false);
  return Status::kSuccess;
}

Result<uint16_t> PasswordControl::GetHeight(const FrameGeometry*) {
  const std::u16string prompt = PromptOrBlank(header_);
  return LineCountAt(prompt, static_cast<int>(width_) - 2);
}

Status PasswordControl::Draw() {
  const auto foreground = ForegroundUnderCondition(header_, focus_ ? selected_foreground_ : foreground_);
  if (!foreground) return Status::kUnsupported;
  const bool grayed = *foreground == kGrayedForeground;
  const uint8_t attribute = focus_ && !grayed ? static_cast<uint8_t>(selected_foreground_ | selected_background_)
                                              : static_cast<uint8_t>(*foreground | background_);
  const std::u16string prompt = PromptOrBlank(header_);
  DrawFitted(column_, row_, width_, height_, prompt, attribute);
  GetTextScreen().MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  return DrawResult(grayed);
}

Status PasswordControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) return Status::kUnsupported;
  if (ActionCodeOf(*this, action) != EngineAction::kEnter) return Status::kUnsupported;
  action.Clear();
  (void)ChangePassword();
  return Status::kSuccess;
}

Result<std::u16string> PasswordControl::AskPassword(uint16_t prompt_id) {
  RetitledOpcode titled;
  Retitle(header_, kEngineQuestionsHandle, prompt_id, titled);
  EditPopup popup;
  popup.SetMode(EditMode::kMasked);
  KOVA_TRY(popup.Init(titled.record));
  if (RunStringEditPopup(popup) != 0) return Status::kUnsupported;
  return std::u16string(popup.entry());
}

Status PasswordControl::ChangePassword() {
  const TextAppSeams& seams = GetTextAppSeams();
  const uint32_t variable = header_.variable_index;
  // A drive keeps its password itself: it tells whether one is set and whether the typed one is it.
  const bool drive = variable == variable_index::kDiskSecurity && seams.disk_password_control != nullptr;
  const uint64_t minimum = IfrMinimum(header_.question);
  const uint64_t maximum = IfrMaximum(header_.question);
  std::optional<std::u16string> current;
  std::optional<std::u16string> fresh;
  std::optional<std::u16string> confirmed;
  const auto finish = [&](Status status) {
    Forget(current);
    Forget(fresh);
    Forget(confirmed);
    return status;
  };
  const auto refuse = [&](uint16_t message) {
    (void)EngineMessageBox({kErrorTitle, message}, 1);
    return finish(Status::kAborted);
  };

  const bool installed = drive ? IsOk(seams.disk_password_control(header_, std::nullopt)) : ControlHasValue(header_);
  if (installed) {
    auto typed = AskPassword(kEnterCurrent);
    if (!typed.ok()) return finish(Status::kAborted);
    current = std::move(*typed);
    const bool right =
        drive ? IsOk(seams.disk_password_control(header_, *current)) : PasswordMatchesStored(header_, *current);
    if (!right) return refuse(kInvalidPassword);
  }
  while (true) {
    auto typed = AskPassword(kCreateNew);
    if (!typed.ok()) return finish(Status::kAborted);
    fresh = std::move(*typed);
    if (UpperCased(variable)) UpperCaseAsciiLetters(std::span<char16_t>(fresh->data(), fresh->size()));
    if (!fresh->empty()) {
      if (fresh->size() < minimum || fresh->size() > maximum) {
        (void)EngineMessageBox({kErrorTitle, kInvalidRange}, 1);
        return finish(Status::kAborted);
      }
      break;
    }
    if (variable == variable_index::kDiskSecurity || !installed) break;
    // An empty entry clears the password once the user agrees.
    if (EngineMessageBox({kWarningTitle, kClearOldPassword}, 3) == 0) {
      confirmed = std::u16string();
      break;
    }
  }
  if (!confirmed && (!fresh->empty() || variable == variable_index::kDiskSecurity)) {
    auto typed = AskPassword(kConfirmNew);
    if (!typed.ok()) return refuse(kInvalidPassword);
    confirmed = std::move(*typed);
    if (UpperCased(variable)) UpperCaseAsciiLetters(std::span<char16_t>(confirmed->data(), confirmed->size()));
  }
  if (!confirmed || *confirmed != *fresh) return refuse(kInvalidPassword);

  WipeString(edit_text_);
  edit_text_ = *fresh;
  if (has_handler() && cookie() != nullptr) {
    const ValuePlace place = PlaceOf(header_);
    ControlNotice& notice = *cookie();
    notice.kind = NoticeKind::kPasswordChanged;
    notice.variable_index = variable;
    notice.offset = place.offset;
    notice.width = static_cast<uint32_t>(maximum * 2);
    notice.text = edit_text_;
    SaveControlOldString(&header_, edit_text_);
    SaveControlOldValue(&header_);
    Notify(&notice);
    notice.text = {};
  }
  if (seams.refresh_disk_security != nullptr) seams.refresh_disk_security();
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    const ControlRecord header = header_;
    (void)RunInteractiveControlCallback(header, header.question_id, EngineCallbackAction::kChanging);
    (void)FindControlState(header.control_type, header.hii_handle, header.question_id);
  }
  return finish(Status::kSuccess);
}

}  // namespace kova::engine
