#include "engine/text/engine_object.h"

#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/text/control_parts.h"

namespace kova::engine {

Status EngineObject::OnAction(ActionReader&) { return Status::kUnsupported; }

Status EngineObject::SetHandler(NotifyHandler handler, ControlNotice* cookie) {
  handler_ = std::move(handler);
  cookie_ = cookie;
  return Status::kSuccess;
}

void EngineObject::Notify(ControlNotice* notice) {
  if (handler_) handler_(*this, notice);
}

void EngineControl::ReportValue(ByteView bytes, bool keep_old_value) {
  if (!has_handler() || cookie() == nullptr) return;
  const ValuePlace place = PlaceOf(header_);
  ControlNotice& notice = *cookie();
  notice.kind = NoticeKind::kValueChanged;
  notice.variable_index = place.variable;
  notice.offset = place.offset;
  notice.width = static_cast<uint32_t>(bytes.size());
  notice.value = bytes;
  if (keep_old_value) SaveControlOldValue(&header_);
  Notify(&notice);
  notice.value = {};
}

Status EngineControl::Init(const ControlRecord& record) {
  if (record.question == nullptr || (record.flags & ControlRecord::kInUse) == 0) return Status::kUnsupported;
  header_ = record;
  // The copy describes the question; the defaults stay with the table.
  header_.manufacturing_default.clear();
  header_.standard_default.clear();
  header_.defaults.clear();
  return Status::kSuccess;
}

Status EngineControl::SetFocus(bool) { return Status::kUnsupported; }

Status EngineControl::SetFocusWhenShown(bool focus) {
  if (!focus) {
    focus_ = false;
    return Status::kSuccess;
  }
  if (GetControlCondition(header_) != ControlCondition::kNormal) return Status::kUnsupported;
  focus_ = true;
  return Status::kSuccess;
}

Status EngineControl::SetPosition(uint16_t column, uint16_t row) {
  column_ = column;
  row_ = row;
  return Status::kSuccess;
}

Status EngineControl::SetSize(uint16_t width, uint16_t height) {
  width_ = width;
  height_ = height;
  return Status::kSuccess;
}

Status EngineControl::SetColors(uint8_t foreground, uint8_t background) {
  if (foreground != 0) foreground_ = foreground;
  if (background != 0) background_ = background;
  return Status::kSuccess;
}

Result<uint16_t> EngineControl::GetHeight(const FrameGeometry*) { return Status::kUnsupported; }

}  // namespace kova::engine
