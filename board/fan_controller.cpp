#include "board/fan_controller.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/log.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

namespace reg = fan_register;

// What this board's fans do: the top speed, and the duty (percent) below which each stands still.
struct Fan {
  int32_t top_rpm;
  uint32_t stall_percent;
};
constexpr Fan kFans[] = {{2600, 24}, {1900, 28}};

constexpr size_t kBankSize = 256;
constexpr uint8_t kBanks[] = {0, 2};
constexpr uint8_t kChassisControlByte = 18;  // "Breeze": 2 drives the chassis fan by PWM
constexpr uint8_t kPwmControl = 2;

struct ControllerState {
  std::array<std::array<uint8_t, kBankSize>, 2> banks{};
  FanControllerProtocol protocol{};
  efi::Handle handle = nullptr;
  efi::Event calibration_event = nullptr;
  void* calibration_registration = nullptr;
};
ControllerState* State = nullptr;

std::array<uint8_t, kBankSize>* Bank(uint8_t bank) {
  if (State == nullptr) return nullptr;
  for (size_t i = 0; i < std::size(kBanks); ++i)
    if (kBanks[i] == bank) return &State->banks[i];
  return nullptr;
}

Status EFIAPI ReadRegister(uint8_t bank, uint8_t r, uint8_t* value) {
  auto* registers = Bank(bank);
  if (registers == nullptr || value == nullptr) return Status::kInvalidParameter;
  *value = (*registers)[r];
  return Status::kSuccess;
}

Status EFIAPI WriteRegister(uint8_t bank, uint8_t r, uint8_t value) {
  auto* registers = Bank(bank);
  if (registers == nullptr) return Status::kInvalidParameter;
  (*registers)[r] = value;
  Log("fan register %u:%02X = %02X", bank, r, value);
  return Status::kSuccess;
}

uint32_t PercentUnits(uint32_t percent) { return (percent * 255 + 50) / 100; }

// Measures each fan: the lowest duty at which it still turns, driven as the settings drive it.
void EFIAPI OnCalibrationRequest(efi::Event, void*) {
  bool chassis_pwm = false;
  if (auto breeze = ReadVariable(u"Breeze", efi::kSetupVariableGuid);
      breeze && breeze->data.size() > kChassisControlByte)
    chassis_pwm = breeze->data[kChassisControlByte] == kPwmControl;
  const uint8_t data[2] = {static_cast<uint8_t>(kFans[0].stall_percent), static_cast<uint8_t>(kFans[1].stall_percent)};
  const uint32_t flags[2] = {static_cast<uint32_t>(FanCalibration::kDc),
                             static_cast<uint32_t>(chassis_pwm ? FanCalibration::kPwm : FanCalibration::kDc)};
  uint8_t flag_bytes[sizeof(flags)];
  std::memcpy(flag_bytes, flags, sizeof(flags));
  constexpr uint32_t kAttributes =
      efi::kVariableNonVolatile | efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;
  const Status a = WriteVariable(u"FanCalibrateData", kFanCalibrationDataGuid, kAttributes, ByteView(data));
  const Status b = WriteVariable(u"FanCalibrateFlag", efi::kSetupVariableGuid, kAttributes, ByteView(flag_bytes));
  Log("fans calibrated: CPU %u%% as DC, chassis %u%% as %s (%llx, %llx)", data[0], data[1], chassis_pwm ? "PWM" : "DC",
      static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
}

}  // namespace

Status InstallFanController() {
  if (State != nullptr) return Status::kAlreadyStarted;
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  static ControllerState state;
  state = ControllerState{};
  state.protocol.read_register = ReadRegister;
  state.protocol.write_register = WriteRegister;
  State = &state;
  Status status = InstallProtocol(&state.handle, &state.protocol);
  if (IsOk(status)) {
    status = boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, &OnCalibrationRequest, nullptr,
                                &state.calibration_event);
  }
  if (IsOk(status)) {
    status = boot->register_protocol_notify(&kFanCalibrationRequestGuid, state.calibration_event,
                                            &state.calibration_registration);
  }
  if (IsError(status)) UninstallFanController();
  return status;
}

void UninstallFanController() {
  if (State == nullptr) return;
  efi::BootServices* boot = GetBootServices();
  if (boot != nullptr && State->calibration_event != nullptr) (void)boot->close_event(State->calibration_event);
  if (State->handle != nullptr) (void)UninstallProtocol(State->handle, &State->protocol);
  State = nullptr;
}

uint8_t FanRegister(uint8_t bank, uint8_t r) {
  const auto* registers = Bank(bank);
  return registers != nullptr ? (*registers)[r] : 0;
}

std::optional<uint32_t> ProgrammedFanDuty(int n, int32_t degrees) {
  if (State == nullptr || n < 0 || n > 1) return std::nullopt;
  const uint8_t control = FanRegister(0, reg::Control(n));
  if (control == 0) return std::nullopt;
  const int32_t start = FanRegister(0, reg::StartTemperature(n));
  const int32_t full = FanRegister(0, reg::FullTemperature(n));
  const uint32_t start_duty = FanRegister(0, reg::StartDuty(n));
  if (start_duty == 0xFF) return 255;
  // A control value below the curve flag is the temperature below which the fan stands still.
  if (control < reg::kCurveMode && degrees < control) return 0;
  const int32_t slope = FanRegister(0, reg::Slope(n)) & 0x7F;
  const uint8_t second = FanRegister(2, reg::SecondSlope(n));
  const bool bends = (second & reg::kSecondSlopeOn) != 0;
  const int32_t bend = bends ? std::clamp<int32_t>(FanRegister(2, reg::BendTemperature(n)), start, full) : full;
  const int32_t steeper = slope + (bends ? (second & 0x7F) : 0);
  // Eighths of a unit per degree, from the start up to the full temperature; beyond it the duty stays.
  const int32_t t = std::min(degrees, full);
  int64_t eighths = 0;
  if (t > start) eighths += int64_t{slope} * (std::min(t, bend) - start);
  if (t > bend) eighths += int64_t{steeper} * (t - bend);
  return static_cast<uint32_t>(std::min<int64_t>(start_duty + eighths / 8, 255));
}

int32_t FanSpeedAtDuty(int n, uint32_t duty) {
  if (n < 0 || n > 1) return 0;
  const Fan& fan = kFans[n];
  if (duty < PercentUnits(fan.stall_percent)) return 0;
  return static_cast<int32_t>(int64_t{fan.top_rpm} * std::min<uint32_t>(duty, 255) / 255);
}

}  // namespace kova::board
