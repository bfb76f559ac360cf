#include "gui/fan/fan_registers.h"

#include <algorithm>

#include "gui/fan/fan_profile.h"

namespace kova::gui::fan {
namespace {

namespace reg = board::fan_register;
constexpr uint8_t kBank0 = 0;
constexpr uint8_t kBank2 = 2;
constexpr uint8_t kCommitBit = 0x80;

void Write(board::FanControllerProtocol* controller, uint8_t bank, uint8_t r, uint32_t value) {
  if (controller != nullptr) (void)controller->write_register(bank, r, static_cast<uint8_t>(value));
}

uint8_t Read(board::FanControllerProtocol* controller, uint8_t bank, uint8_t r) {
  uint8_t value = 0;
  if (controller != nullptr && IsError(controller->read_register(bank, r, &value))) value = 0;
  return value;
}

void SetBit7(board::FanControllerProtocol* controller, uint8_t r) {
  Write(controller, kBank0, r, Read(controller, kBank0, r) | kCommitBit);
}

void ClearBit7(board::FanControllerProtocol* controller, uint8_t r) {
  Write(controller, kBank0, r, Read(controller, kBank0, r) & ~kCommitBit);
}

// The controller takes a new curve when its fan's commit bit and then the latch are set.
void Commit(board::FanControllerProtocol* controller, int i) {
  SetBit7(controller, reg::Commit(i));
  SetBit7(controller, reg::kLatch);
  ClearBit7(controller, reg::kLatch);
}

uint32_t Capped(uint32_t slope) { return std::min<uint32_t>(slope, kSteepestSlope); }

}  // namespace

uint32_t EncodeSlope(int64_t duty_from, int64_t duty_to, int64_t temperature_from, int64_t temperature_to) {
  const int64_t degrees = temperature_to - temperature_from;
  if (degrees <= 0) return kSteepestSlope;
  const int64_t rise = std::max<int64_t>(duty_to - duty_from, 0);
  const auto per_mille = static_cast<uint64_t>(rise * 1000 / degrees);
  return static_cast<uint32_t>(((per_mille / 1000) << 3) | ((per_mille % 1000) / 125));
}

void FanCtlSetupRegisters(board::FanControllerProtocol* controller, int n) {
  const int i = n - 1;
  Write(controller, kBank0, reg::Control(i), reg::kCurveMode);
  Write(controller, kBank0, reg::StartDuty(i), kFullDuty);
  Write(controller, kBank2, reg::SecondSlope(i), 0);
  Write(controller, kBank2, reg::ThirdSlope(i), 0);
  Write(controller, kBank2, reg::FourthSlope(i), 0);
}

void FanCtlWriteCurveA(board::FanControllerProtocol* controller, int n, uint32_t t0, uint32_t t1, uint32_t t2,
                       uint32_t d0, uint32_t d1) {
  const int i = n - 1;
  const uint32_t first = EncodeSlope(d0, d1, t0, t1) & kSteepestSlope;
  const uint32_t second = EncodeSlope(d1, kFullDuty, t1, t2);
  Write(controller, kBank2, reg::SecondSlope(i), 0);
  Write(controller, kBank0, reg::Control(i), reg::kCurveMode);
  Write(controller, kBank0, reg::StartTemperature(i), t0);
  Write(controller, kBank0, reg::FullTemperature(i), t2);
  Write(controller, kBank0, reg::StartDuty(i), d0);
  Write(controller, kBank0, reg::Slope(i), first);
  Write(controller, kBank0, reg::SlopeHigh(i), 0);
  Write(controller, kBank2, reg::BendTemperature(i), t1);
  Write(controller, kBank2, reg::BendReserved(i), 0);
  Write(controller, kBank2, reg::SecondSlope(i), reg::kSecondSlopeOn | static_cast<uint8_t>(second - first));
  Write(controller, kBank2, reg::ThirdSlope(i), 0);
  Write(controller, kBank2, reg::FourthSlope(i), 0);
  Commit(controller, i);
}

void FanCtlWriteCurveB(board::FanControllerProtocol* controller, int n, uint32_t t0, uint32_t t1, uint32_t d0) {
  const int i = n - 1;
  Write(controller, kBank0, reg::Control(i), reg::kCurveMode);
  Write(controller, kBank0, reg::StartTemperature(i), t0);
  Write(controller, kBank0, reg::FullTemperature(i), t1);
  Write(controller, kBank0, reg::StartDuty(i), d0);
  Write(controller, kBank0, reg::Slope(i), EncodeSlope(d0, kFullDuty, t0, t1) & kSteepestSlope);
  Write(controller, kBank0, reg::SlopeHigh(i), 0);
  Write(controller, kBank2, reg::SecondSlope(i), 0);
  Write(controller, kBank2, reg::ThirdSlope(i), 0);
  Write(controller, kBank2, reg::FourthSlope(i), 0);
  Commit(controller, i);
}

void ProgramFanCurve(board::FanControllerProtocol* controller, int n, uint32_t d3, uint32_t t3, uint32_t d2,
                     uint32_t t2, uint32_t d1, uint32_t t1) {
  const int i = n - 1;
  uint32_t slope_a = t2 > t1 ? Capped(EncodeSlope(d1, d2, t1, t2)) : kSteepestSlope;
  const uint32_t slope_b = t3 > t2 ? Capped(EncodeSlope(d2, d3, t2, t3)) : kSteepestSlope;
  uint32_t increment = 0;
  if (slope_a > slope_b && t3 > t1) {
    slope_a = Capped(EncodeSlope(d1, d3, t1, t3));
  } else {
    increment = slope_b - slope_a;
  }
  Write(controller, kBank2, reg::SecondSlope(i), 0);
  Write(controller, kBank0, reg::StartTemperature(i), t1);
  Write(controller, kBank0, reg::FullTemperature(i), t3);
  Write(controller, kBank0, reg::StartDuty(i), d1);
  Write(controller, kBank0, reg::Slope(i), (Read(controller, kBank0, reg::Slope(i)) & 0x80) | slope_a);
  Write(controller, kBank2, reg::BendTemperature(i), t2);
  Write(controller, kBank2, reg::BendReserved(i), 0);
  Write(controller, kBank2, reg::SecondSlope(i), reg::kSecondSlopeOn | static_cast<uint8_t>(increment));
  Write(controller, kBank2, reg::ThirdSlope(i), 0);
  Write(controller, kBank2, reg::FourthSlope(i), 0);
  Commit(controller, i);
}

}  // namespace kova::gui::fan
