#include "engine/text/action_reader.h"

#include "common/shift_state.h"
#include "engine/text/key_wait.h"

namespace kova::engine {
namespace {

std::unique_ptr<ActionReader>& SharedSlot() {
  static std::unique_ptr<ActionReader> reader;
  return reader;
}

}  // namespace

std::unique_ptr<ActionReader> ActionReader::Create() {
  auto reader = std::make_unique<ActionReader>();
  if (auto timer = TimerEvent::Create(&CountTick, reader.get())) {
    if (IsOk(timer->SetPeriodicMilliseconds(kTickMilliseconds))) reader->timer_ = std::move(*timer);
  }
  return reader;
}

void EFIAPI ActionReader::CountTick(efi::Event, void* context) {
  auto* reader = static_cast<ActionReader*>(context);
  reader->tick_counter_ = reader->tick_counter_ + 1;
}

Status ActionReader::Read() {
  if (kind_ != ActionKind::kNone) return Status::kSuccess;
  if (const uint32_t ticks = tick_counter_; ticks > 0) {
    tick_counter_ = 0;
    kind_ = ActionKind::kTick;
    ticks_ = ticks;
    return Status::kSuccess;
  }
  KeyRecord key{};
  const Status status = ReadKeyStrokeTimed(key);
  if (IsError(status)) return Status::kUnsupported;
  SetKey(key);
  return status;
}

void ActionReader::Clear() {
  kind_ = ActionKind::kNone;
  key_ = KeyRecord{};
  ticks_ = 0;
  click_ = ClickRecord{};
}

void ActionReader::SetKey(const KeyRecord& key) {
  Clear();
  kind_ = ActionKind::kKey;
  key_ = key;
}

void ActionReader::SetClick(const ClickRecord& click) {
  Clear();
  kind_ = ActionKind::kClick;
  click_ = click;
}

ActionReader* SharedActionReader() { return SharedSlot().get(); }

void SetSharedActionReader(std::unique_ptr<ActionReader> reader) { SharedSlot() = std::move(reader); }

ScopedSharedReader::ScopedSharedReader() {
  if (SharedSlot() != nullptr) return;
  SharedSlot() = ActionReader::Create();
  made_ = true;
}

ScopedSharedReader::~ScopedSharedReader() {
  if (made_) SharedSlot().reset();
}

Status KeyBinding::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  const KeyRecord& key = action.key();
  if (key.scan_code != row_.scan_code || key.character != row_.character) return Status::kUnsupported;
  if (!MatchShiftState(row_.shift_mask, key.shift_state)) return Status::kUnsupported;
  Notify(nullptr);
  action.Clear();
  return Status::kSuccess;
}

Status ClickRegion::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kClick) return Status::kUnsupported;
  const PageRecord* page = current_page_ != nullptr ? current_page_() : nullptr;
  if (page == nullptr || page->is_modal()) return Status::kUnsupported;
  const ClickRecord& click = action.click();
  if (click.column < row_.left || click.column > row_.right || click.row < row_.top || click.row > row_.bottom) {
    return Status::kUnsupported;
  }
  Notify(nullptr);
  action.Clear();
  return Status::kSuccess;
}

}  // namespace kova::engine
