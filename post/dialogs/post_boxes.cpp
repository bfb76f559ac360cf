// The message box, the info box, the option box and the progress box of the POST front end.
#include <list>
#include <memory>

#include "common/shift_state.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/text/action_reader.h"
#include "engine/text/message_box.h"
#include "kova/string_ids.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/tpl.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::post {
namespace {

using engine::MessageBox;
using engine::MessageDescriptor;

// Each box keeps the string ids of its texts and writes the caller's texts into them at every call. The ids belong
// to the driver's own package list as registered under the present firmware tables.
struct BoxStrings {
  MessageDescriptor descriptor;
  uint64_t made_under = 0;

  MessageDescriptor Write(const char16_t* title, const char16_t* message) {
    if (made_under != FirmwareGeneration()) {
      descriptor = {};
      made_under = FirmwareGeneration();
    }
    descriptor.title_id = Put(descriptor.title_id, title);
    descriptor.message_id = Put(descriptor.message_id, message);
    return descriptor;
  }
  static uint16_t Put(uint16_t id, const char16_t* text) {
    const uint16_t written = engine::SetStringAllLanguages(engine::kOwnPackageList, id, text ? text : u"");
    return written == engine::kNoString ? id : written;
  }
};

BoxStrings MessageBoxStrings;
BoxStrings InfoBoxStrings;
BoxStrings OptionBoxStrings;

bool HasConsole() {
  const efi::SystemTable* table = GetSystemTable();
  return table != nullptr && table->con_out != nullptr;
}

// An info box on the screen and the timer that closes it; each timer closes only its own box.
struct InfoBox {
  MessageBox box;
  efi::Event timer = nullptr;
};
std::list<std::unique_ptr<InfoBox>>& InfoBoxes() {
  static std::list<std::unique_ptr<InfoBox>> boxes;
  return boxes;
}

void EFIAPI InfoBoxTimeoutNotify(efi::Event event, void* context) {
  auto& boxes = InfoBoxes();
  boxes.remove_if([context](const std::unique_ptr<InfoBox>& open) { return open.get() == context; });
  GetBootServices()->close_event(event);
}

std::unique_ptr<MessageBox>& ProgressBox() {
  static std::unique_ptr<MessageBox> box;
  return box;
}
uint16_t ProgressUpdateString = 0;

void CopyKey(const engine::KeyRecord& from, PostKey* to) {
  if (to != nullptr) *to = PostKey{from.scan_code, from.character, from.shift_state};
}

}  // namespace

Status RunPostMessageBox(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed) {
  const MessageDescriptor descriptor = MessageBoxStrings.Write(title, message);
  const engine::ScopedSharedReader reader;
  const uint8_t button = engine::EngineMessageBox(descriptor, type);
  if (pressed != nullptr) *pressed = button;
  return Status::kSuccess;
}

Status RunInfoBox(const char16_t* title, const char16_t* message, uint64_t timeout_seconds, efi::Event* event) {
  const MessageDescriptor descriptor = InfoBoxStrings.Write(title, message);
  auto open = std::make_unique<InfoBox>();
  if (IsError(open->box.Init(descriptor))) return Status::kOutOfResources;
  (void)open->box.SetType(kBoxNoButtons);
  (void)open->box.Draw();
  // The timers' notifies change the list too.
  const TplGuard guard(efi::kTplCallback);
  auto& boxes = InfoBoxes();
  // A box without a time-out stays until another box is drawn over it.
  boxes.remove_if([](const std::unique_ptr<InfoBox>& older) { return older->timer == nullptr; });
  InfoBox* shown = boxes.emplace_back(std::move(open)).get();
  if (timeout_seconds == 0) return Status::kSuccess;

  efi::BootServices* services = GetBootServices();
  Status status = services->create_event(efi::kEvtTimer | efi::kEvtNotifySignal, efi::kTplCallback,
                                         &InfoBoxTimeoutNotify, shown, &shown->timer);
  if (IsError(status)) {
    shown->timer = nullptr;
    return status;
  }
  if (event != nullptr) *event = shown->timer;
  status = services->set_timer(shown->timer, efi::TimerDelay::kRelative, timeout_seconds * 10'000'000);
  if (IsError(status)) {
    services->close_event(shown->timer);
    if (event != nullptr) *event = nullptr;
    shown->timer = nullptr;
  }
  return status;
}

Status RunOptionMessageBox(const char16_t* title, const char16_t* message, const char16_t* footer, uint32_t style,
                           uint8_t type, const uint16_t* button_ids, uint16_t button_count, const PostKey* keys,
                           uint16_t key_count, uint8_t* pressed, PostKey* key) {
  if (!HasConsole()) return Status::kNotReady;
  const bool caller_buttons = (type & 0x0F) == kBoxCallerButtons;
  if (title == nullptr || message == nullptr || (caller_buttons && button_ids == nullptr) ||
      (button_count != 0 && button_ids == nullptr) || (key_count != 0 && keys == nullptr)) {
    return Status::kInvalidParameter;
  }
  // Caller buttons share the box's width: none at all is a caller's error.
  if (caller_buttons && button_count == 0) return Status::kInvalidParameter;
  if (caller_buttons && button_count > engine::kMaxCallerButtons) return Status::kUnsupported;

  const MessageDescriptor descriptor = OptionBoxStrings.Write(title, message);
  const engine::ScopedSharedReader shared;
  engine::ActionReader* reader = shared.get();
  if (reader == nullptr) return Status::kOutOfResources;
  MessageBox box;
  box.SetStyle(style & ~kStyleClearScreen);
  if (footer != nullptr) box.SetFooter(std::u16string(footer));
  if (button_ids != nullptr) box.SetCallerButtons(std::vector<uint16_t>(button_ids, button_ids + button_count));
  const Status status = box.Init(descriptor);
  if (IsError(status)) return Status::kOutOfResources;
  (void)box.SetType(type);
  uint8_t result = kNoButtonChosen;
  engine::ControlNotice chosen{.kind = engine::NoticeKind::kButtonChosen};
  (void)box.SetHandler(
      [&result](engine::EngineObject&, engine::ControlNotice* notice) {
        if (notice != nullptr && notice->kind == engine::NoticeKind::kButtonChosen) result = notice->button;
      },
      &chosen);
  if ((style & kStyleClearScreen) != 0) engine::GetTextScreen().ClearTextScreen();

  bool ended_on_key = false;
  while (result == kNoButtonChosen && !ended_on_key) {
    reader->Clear();
    (void)box.Draw();
    if (IsError(reader->Read())) continue;
    if (reader->kind() == engine::ActionKind::kKey) {
      const engine::KeyRecord& typed = reader->key();
      for (uint16_t i = 0; i < key_count && !ended_on_key; ++i) {
        ended_on_key = keys[i].scan_code == typed.scan_code && keys[i].character == typed.character &&
                       MatchShiftState(keys[i].shift_state, typed.shift_state);
      }
      if (ended_on_key) {
        CopyKey(typed, key);
        break;
      }
      if (box.buttons() == engine::BoxButtons::kNone) ended_on_key = true;
    }
    (void)box.OnAction(*reader);
    engine::GetTextScreen().Flush();
  }
  if (result != kNoButtonChosen && pressed != nullptr) *pressed = result;
  return status;
}

Status RunStatusTextBox(uint8_t action, const char16_t* title, const char16_t* message, const char16_t* footer,
                        uint64_t percentage, void** box, PostKey* key) {
  std::unique_ptr<MessageBox>& open = ProgressBox();
  switch (action) {
    case kProgressOpen: {
      auto made = std::make_unique<MessageBox>();
      (void)engine::SetStringAllLanguages(engine::kOwnPackageList, strings::kProgressTitle, title ? title : u"");
      (void)engine::SetStringAllLanguages(engine::kOwnPackageList, strings::kProgressMessage, message ? message : u"");
      made->SetStyle(0);
      KOVA_TRY(made->Init({strings::kProgressTitle, strings::kProgressMessage}));
      if (footer != nullptr) made->SetFooter(std::u16string(footer));
      made->SetPercentage(0);
      (void)made->SetType(kBoxProgress);
      open = std::move(made);
      if (box != nullptr) *box = open.get();
      (void)open->Draw();
      engine::GetTextScreen().Flush();
      return Status::kSuccess;
    }
    case kProgressUpdate: {
      // Only the box that this front end opened is updated.
      if (box == nullptr || open == nullptr || *box != open.get()) return Status::kUnsupported;
      open->SetPercentage(percentage);
      if (message != nullptr) {
        const uint16_t id = engine::SetStringAllLanguages(engine::kOwnPackageList, ProgressUpdateString, message);
        if (id != engine::kNoString) {
          ProgressUpdateString = id;
          open->SetMessage(id);
        }
      }
      (void)open->Draw();
      engine::GetTextScreen().Flush();
      const auto reader = engine::ActionReader::Create();
      if (IsOk(reader->Read()) && reader->kind() == engine::ActionKind::kKey) CopyKey(reader->key(), key);
      return Status::kSuccess;
    }
    case kProgressClose:
      if (box == nullptr || *box == open.get()) open.reset();
      if (box != nullptr) *box = nullptr;
      return Status::kSuccess;
    default:
      return Status::kSuccess;
  }
}

}  // namespace kova::post
