#include "board/pointer_tracker.h"

#include <algorithm>

#include "common/byte_reader.h"

namespace kova::board {

using efi::PointerStateCode;

std::optional<PointerReport> DecodePointerReport(PointerKind kind, ByteView bytes) {
  ByteReader reader(bytes);
  PointerReport report;
  const auto buttons = reader.Read<uint8_t>();
  if (!buttons) return std::nullopt;
  report.buttons = *buttons;
  if (kind == PointerKind::kTablet) {
    const auto x = reader.Read<uint16_t>();
    const auto y = reader.Read<uint16_t>();
    if (!x || !y) return std::nullopt;
    report.x = std::min<int32_t>(*x, kTabletMaximum);
    report.y = std::min<int32_t>(*y, kTabletMaximum);
  } else {
    const auto dx = reader.Read<int8_t>();
    const auto dy = reader.Read<int8_t>();
    if (!dx || !dy) return std::nullopt;
    // A relative move is a signed byte: its sign is meant to carry over.
    report.x = static_cast<int32_t>(*dx);  // NOLINT(bugprone-signed-char-misuse)
    report.y = static_cast<int32_t>(*dy);  // NOLINT(bugprone-signed-char-misuse)
  }
  // The wheel byte is optional: boot-protocol mice stop before it.
  if (const auto wheel = reader.Read<int8_t>()) report.wheel = *wheel;
  return report;
}

void PointerTracker::SetRange(const Range& range) {
  range_ = range;
  if (range_.right <= range_.left) range_.right = range_.left + 1;
  if (range_.bottom <= range_.top) range_.bottom = range_.top + 1;
  x_ = std::clamp(x_, range_.left, range_.right - 1);
  y_ = std::clamp(y_, range_.top, range_.bottom - 1);
}

void PointerTracker::Apply(PointerKind kind, const PointerReport& report) {
  const int64_t width = range_.right - range_.left;
  const int64_t height = range_.bottom - range_.top;
  if (kind == PointerKind::kTablet) {
    x_ = range_.left + static_cast<int32_t>(report.x * (width - 1) / kTabletMaximum);
    y_ = range_.top + static_cast<int32_t>(report.y * (height - 1) / kTabletMaximum);
  } else {
    x_ = std::clamp(x_ + report.x, range_.left, range_.right - 1);
    y_ = std::clamp(y_ + report.y, range_.top, range_.bottom - 1);
  }
  const uint8_t buttons = report.buttons & (kLeftButton | kRightButton | kThirdButton);
  if (buttons != buttons_) {
    buttons_ = buttons;
    Push(HeldCode());
  }
  if (report.wheel != 0) {
    // A turn is an event of its own: after it the state is that of the buttons again.
    Push(report.wheel > 0 ? PointerStateCode::kWheelUp : PointerStateCode::kWheelDown);
    Push(HeldCode());
  }
}

PointerStateCode PointerTracker::TakeState() {
  if (pending_count_ == 0) return HeldCode();
  const PointerStateCode code = pending_[0];
  std::copy(pending_ + 1, pending_ + pending_count_, pending_);
  --pending_count_;
  return code;
}

void PointerTracker::Push(PointerStateCode code) {
  // When the reader falls far behind, the oldest changes go: what is held now matters more.
  if (pending_count_ == kMaxPending) {
    std::copy(pending_ + 1, pending_ + pending_count_, pending_);
    --pending_count_;
  }
  pending_[pending_count_++] = code;
}

PointerStateCode PointerTracker::HeldCode() const {
  if (buttons_ & kLeftButton) return PointerStateCode::kLeftButton;
  if (buttons_ & kRightButton) return PointerStateCode::kRightButton;
  if (buttons_ & kThirdButton) return PointerStateCode::kThirdButton;
  return PointerStateCode::kNone;
}

}  // namespace kova::board
