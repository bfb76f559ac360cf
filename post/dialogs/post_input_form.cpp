// The POST front end's input form: labelled entry fields in one box, each an edit popup drawn in place.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "common/engine_action.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/action_reader.h"
#include "engine/text/edit_popup.h"
#include "engine/text/text_colors.h"
#include "platform/firmware.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::post {
namespace {

using engine::EditPopup;

constexpr size_t kStringOpcodeLength = 16;
constexpr size_t kStringMaximumAt = 14;
constexpr size_t kPromptAt = 2;

engine::ControlRecord MadeUpRecord(efi::HiiHandle handle, const uint8_t* opcode) {
  engine::ControlRecord record;
  record.hii_handle = reinterpret_cast<engine::HiiHandleValue>(handle);
  record.flags = engine::ControlRecord::kInUse;
  record.control_type = engine::control_type::kString;
  record.question = opcode;
  return record;
}

// Whether a typed character may enter a field of its kind.
bool Accepts(const InputFormField& field, uint16_t index, char16_t c, const char16_t* text, InputValidator validator) {
  const bool digit = c >= u'0' && c <= u'9';
  const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  switch (static_cast<InputKind>(field.kind)) {
    case InputKind::kDigits:
      return digit;
    case InputKind::kLetters:
      return letter;
    case InputKind::kLettersAndDigits:
      return digit || letter;
    case InputKind::kValidated:
      return validator == nullptr || validator(index, c, text);
    default:
      return true;
  }
}

class InputForm {
 public:
  InputForm(efi::HiiHandle handle, InputFormField* fields, uint16_t count, InputValidator validator)
      : handle_(handle), fields_(fields), count_(count), validator_(validator) {}

  Status Build(uint16_t title_id) {
    title_opcode_ = {
        engine::ifr::kSubtitle, 7, static_cast<uint8_t>(title_id), static_cast<uint8_t>(title_id >> 8), 0, 0, 0};
    if (title_id == engine::kNoString) return Status::kUnsupported;
    const auto title = engine::FetchHiiString(handle_, title_id);
    if (!title || title->empty()) return Status::kUnsupported;
    engine::ControlRecord record = MadeUpRecord(handle_, title_opcode_.data());
    record.control_type = engine::control_type::kString;
    form_.SetMadeUpHeader(record);
    const engine::ColorScheme colors = engine::QueryTextColors();
    (void)form_.SetColors(colors[engine::kPopupForeground], colors[engine::kPopupBackground]);
    form_.SetTitle(*title);
    form_.SetFrame(true);

    int widest_label = 0;
    int longest = 0;
    opcodes_.resize(count_);
    for (uint16_t i = 0; i < count_; ++i) {
      const InputFormField& field = fields_[i];
      if (field.text == nullptr || field.maximum_length == 0) return Status::kInvalidParameter;
      auto& opcode = opcodes_[i];
      opcode.fill(0);
      opcode[0] = engine::ifr::kString;
      opcode[1] = kStringOpcodeLength;
      opcode[kPromptAt] = static_cast<uint8_t>(field.label_id);
      opcode[kPromptAt + 1] = static_cast<uint8_t>(field.label_id >> 8);
      opcode[kStringMaximumAt] = field.maximum_length;
      auto popup = std::make_unique<EditPopup>();
      popup->SetText(std::u16string_view(field.text, std::char_traits<char16_t>::length(field.text)));
      if (field.masked != 0) popup->SetMode(engine::EditMode::kMasked);
      KOVA_TRY(popup->Init(MadeUpRecord(handle_, opcode.data())));
      (void)popup->SetFocus(false);
      (void)popup->SetHandler(nullptr, nullptr);
      labels_.push_back(engine::FetchHiiString(handle_, field.label_id).value_or(u""));
      widest_label = std::max(widest_label, engine::DisplayWidth(labels_.back()));
      longest = std::max<int>(longest, field.maximum_length);
      popups_.push_back(std::move(popup));
    }
    int width = widest_label + longest + 12;
    const int title_width = engine::DisplayWidth(*title);
    if (title_width > width) {
      width = title_width + 8;
      entry_column_ = widest_label + (width - longest - widest_label - 2) / 2;
    } else {
      entry_column_ = widest_label + 6;
    }
    (void)form_.SetSize(static_cast<uint16_t>(width), static_cast<uint16_t>(count_ + 2));
    engine::TextScreen& screen = engine::GetTextScreen();
    if (width > screen.columns() - 2 || count_ + 2 > screen.rows() - 2) return Status::kUnsupported;
    return Status::kSuccess;
  }

  // The loop; true when the form was accepted.
  bool Run() {
    const auto reader = engine::ActionReader::Create();
    engine::TextScreen& screen = engine::GetTextScreen();
    for (auto& popup : popups_) {
      popup->SetDrawOverride([this](EditPopup& field) { return DrawField(field); });
    }
    efi::SimpleTextOutputProtocol* console = GetSystemTable()->con_out;
    const bool cursor_was_visible = console->mode != nullptr && console->mode->cursor_visible;
    console->enable_cursor(console, true);
    console->set_attribute(console, form_.attribute());
    (void)popups_[0]->SetFocus(true);
    std::optional<bool> accepted;
    while (!accepted) {
      reader->Clear();
      (void)form_.Draw();
      Place();
      for (auto& popup : popups_) (void)popup->Draw();
      screen.Flush();
      PlaceCursor(console);
      if (IsError(reader->Read())) continue;
      if (reader->kind() != engine::ActionKind::kKey) continue;
      accepted = Handle(*reader);
    }
    for (auto& popup : popups_) popup->SetDrawOverride(nullptr);
    console->enable_cursor(console, cursor_was_visible);
    return *accepted;
  }

  Status CopyBack() const {
    for (uint16_t i = 0; i < count_; ++i) {
      if (fields_[i].text == nullptr) return Status::kInvalidParameter;
      const std::u16string_view entry = popups_[i]->entry();
      std::copy(entry.begin(), entry.end(), fields_[i].text);
      fields_[i].text[entry.size()] = 0;
    }
    return Status::kSuccess;
  }

 private:
  void Place() {
    for (uint16_t i = 0; i < count_; ++i) {
      (void)popups_[i]->SetPosition(static_cast<uint16_t>(form_.left() + entry_column_),
                                    static_cast<uint16_t>(form_.top() + 1 + i));
    }
  }

  void PlaceCursor(efi::SimpleTextOutputProtocol* console) {
    const EditPopup& field = *popups_[focus_];
    const bool full = field.entry().size() >= field.maximum_length();
    console->enable_cursor(console, !full);
    console->set_cursor_position(console, field.column() + 1 + engine::DisplayWidth(field.entry()), field.row());
  }

  Status DrawField(EditPopup& field) {
    engine::TextScreen& screen = engine::GetTextScreen();
    size_t index = 0;
    while (index < popups_.size() && popups_[index].get() != &field) ++index;
    const std::u16string& label = labels_[index];
    const int column = field.column();
    const int row = field.row();
    screen.PutString(std::max(column - 2 - engine::DisplayWidth(label), form_.left() + 1), row, label,
                     form_.attribute());
    screen.PutString(column, row, u"[", form_.attribute());
    const uint8_t entry_attribute = field.focused() ? engine::kHighlightAttribute : form_.attribute();
    screen.PutString(column + 1, row, std::u16string(field.maximum_length(), u' '), entry_attribute);
    const std::u16string shown =
        field.masked() ? std::u16string(field.entry().size(), u'*') : std::u16string(field.entry());
    screen.PutString(column + 1, row, shown, entry_attribute);
    screen.PutString(column + 1 + field.maximum_length(), row, u"]", form_.attribute());
    // The form's own rows: on a tall screen its fields lie below the first 25.
    screen.MarkDirty(form_.top(), form_.top() + form_.height() - 1);
    return Status::kSuccess;
  }

  void MoveFocus(size_t to) {
    (void)popups_[focus_]->SetFocus(false);
    focus_ = to;
    (void)popups_[focus_]->SetFocus(true);
  }

  std::optional<bool> Handle(engine::ActionReader& action) {
    const engine::KeyRecord key = action.key();
    const EngineAction code = engine::KeyToAction(key);
    switch (code) {
      case EngineAction::kUp:
        if (focus_ > 0) MoveFocus(focus_ - 1);
        return std::nullopt;
      case EngineAction::kDown:
      case EngineAction::kTab:
        if (focus_ + 1 < popups_.size()) MoveFocus(focus_ + 1);
        return std::nullopt;
      case EngineAction::kHome:
        MoveFocus(0);
        return std::nullopt;
      case EngineAction::kEnd:
        MoveFocus(popups_.size() - 1);
        return std::nullopt;
      case EngineAction::kEscape:
        return false;
      case EngineAction::kEnter:
        if (focus_ + 1 >= popups_.size()) return true;
        MoveFocus(focus_ + 1);
        return std::nullopt;
      default:
        break;
    }
    // Every printable character is held to the field's kind, whatever the key decoder made of it.
    EditPopup& field = *popups_[focus_];
    if (key.character >= 0x20) {
      const std::u16string text(field.entry());
      if (!Accepts(fields_[focus_], static_cast<uint16_t>(focus_), key.character, text.c_str(), validator_)) {
        return std::nullopt;
      }
    }
    (void)field.OnAction(action);
    return std::nullopt;
  }

  efi::HiiHandle handle_;
  InputFormField* fields_;
  uint16_t count_;
  InputValidator validator_;
  std::array<uint8_t, 7> title_opcode_{};
  engine::PopupBase form_;
  std::vector<std::array<uint8_t, kStringOpcodeLength>> opcodes_;
  std::vector<std::unique_ptr<EditPopup>> popups_;
  std::vector<std::u16string> labels_;
  int entry_column_ = 0;
  size_t focus_ = 0;
};

// Lets key and timer events through while the form waits, and puts the caller's level back afterwards.
class ApplicationLevel {
 public:
  ApplicationLevel() : previous_(GetBootServices()->raise_tpl(efi::kTplHighLevel)) {
    GetBootServices()->restore_tpl(efi::kTplApplication);
  }
  ~ApplicationLevel() {
    if (previous_ > efi::kTplApplication) (void)GetBootServices()->raise_tpl(previous_);
  }

 private:
  efi::Tpl previous_;
};

}  // namespace

Status RunInputForm(efi::HiiHandle handle, uint16_t title_id, InputFormField* fields, uint16_t count,
                    InputValidator validator) {
  if (handle == nullptr) return Status::kUnsupported;
  if (fields == nullptr || count == 0) return Status::kInvalidParameter;
  const efi::SystemTable* table = GetSystemTable();
  if (table == nullptr || table->con_out == nullptr) return Status::kNotReady;
  const ApplicationLevel level;
  Status status;
  {
    InputForm form(handle, fields, count, validator);
    status = form.Build(title_id);
    if (IsError(status)) return status;
    if (!form.Run()) return Status::kAborted;
    status = form.CopyBack();
  }
  engine::TextScreen& screen = engine::GetTextScreen();
  screen.MarkAllDirty();
  screen.Flush();
  return status;
}

}  // namespace kova::post
