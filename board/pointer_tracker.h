#pragma once
// The pointer as the board's pointer service reports it: reports of a USB tablet or mouse move a position inside the
// range that the caller set, and each button change or wheel turn becomes one state code. Codes queue up, so a click
// whose press and release arrive between two reads is still seen as both.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "platform/efi/pointer_service.h"

namespace kova::board {

enum class PointerKind { kTablet, kMouse };

inline constexpr uint8_t kLeftButton = 0x01;
inline constexpr uint8_t kRightButton = 0x02;
inline constexpr uint8_t kThirdButton = 0x04;

// One report of the device's interrupt endpoint.
struct PointerReport {
  uint8_t buttons = 0;
  // A tablet's position (0 to kTabletMaximum on both axes), or a mouse's movement.
  int32_t x = 0;
  int32_t y = 0;
  int8_t wheel = 0;  // positive: away from the user
  friend bool operator==(const PointerReport&, const PointerReport&) = default;
};

inline constexpr int32_t kTabletMaximum = 0x7FFF;

// Empty when the report is too short for the device's layout.
std::optional<PointerReport> DecodePointerReport(PointerKind kind, ByteView report);

class PointerTracker {
 public:
  struct Range {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 1024;  // exclusive
    int32_t bottom = 768;
  };

  void SetRange(const Range& range);
  void Apply(PointerKind kind, const PointerReport& report);
  // The oldest state code not yet read, or the state of the buttons held when all were read.
  efi::PointerStateCode TakeState();
  // Forgets the codes not yet read.
  void DropPending() { pending_count_ = 0; }

  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  uint8_t buttons() const { return buttons_; }

 private:
  static constexpr int kMaxPending = 16;
  void Push(efi::PointerStateCode code);
  efi::PointerStateCode HeldCode() const;

  Range range_;
  int32_t x_ = 512;
  int32_t y_ = 384;
  uint8_t buttons_ = 0;
  efi::PointerStateCode pending_[kMaxPending] = {};
  int pending_count_ = 0;
};

}  // namespace kova::board
