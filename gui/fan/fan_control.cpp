#include "gui/fan/fan_control.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "gui/board/board_info.h"
#include "gui/fan/fan_registers.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::gui::fan {

FanCurve& FanProfile::CurveOf(uint32_t m) {
  switch (m) {
    case kStandard:
      return standard;
    case kSilent:
      return silent;
    case kTurbo:
      return turbo;
    case kManual:
      return manual;
    default:
      return full_speed;
  }
}

const FanCurve& FanProfile::CurveOf(uint32_t m) const { return const_cast<FanProfile*>(this)->CurveOf(m); }

namespace {

constexpr uint64_t kFullPercent = 100;

// In whole numbers, to the nearest step with halves rounded up: half the divisor is added before the division.
uint32_t Rescale(uint32_t value, uint64_t from, uint64_t to) {
  return static_cast<uint32_t>((uint64_t{value} * to + from / 2) / from);
}

}  // namespace

uint32_t PercentToUnits(uint32_t percent) { return Rescale(percent, kFullPercent, kFullDuty); }

uint32_t UnitsToPercent(uint32_t units) { return Rescale(units, kFullDuty, kFullPercent); }

namespace {

constexpr uint32_t kDefaultPwmMinimum = 153;
constexpr uint32_t kDefaultDcMinimum = 51;
constexpr uint32_t kMaxTemperature = 255;
constexpr uint32_t kPointSpacing = 5;

// Templates, in the order of their Standard curves in "BreezeConfig".
enum TemplateIndex : size_t { kCpuDc = 0, kCpuPwm = 1, kChassisDc = 2, kChassisPwm = 3 };

// "BreezeConfig": nine Standard bytes for each template (t0-t4, d0-d3), then five temperature offsets each for
// Turbo (subtracted) and Silent (added), by drive.
constexpr size_t kStandardBytes = 9;
constexpr size_t kTurboDcOffsets = 36;
constexpr size_t kTurboPwmOffsets = 41;
constexpr size_t kSilentDcOffsets = 46;
constexpr size_t kSilentPwmOffsets = 51;

// "SetupHWMFeatures": 1 drives the fan by PWM when the fan's control byte leaves it open.
constexpr size_t kHwmCpuByte = 0;
constexpr size_t kHwmChassisByte = 2;

FanProfile MakeTemplate(uint32_t fan_id, uint32_t drive, uint8_t fan_off_available, uint32_t minimum) {
  FanProfile p;
  p.fan_id = fan_id;
  p.drive_type = drive;
  p.fan_off_available = fan_off_available;
  p.full_speed = kFullSpeedCurve;
  p.minimum_duty = minimum;
  return p;
}

std::array<FanProfile, 4> InitialTemplates() {
  return {MakeTemplate(kCpuFanId, kDc, 0, kDefaultDcMinimum), MakeTemplate(kCpuFanId, kPwm, 0, kDefaultPwmMinimum),
          MakeTemplate(kChassisFanId, kDc, 0, kDefaultDcMinimum),
          MakeTemplate(kChassisFanId, kPwm, 1, kDefaultPwmMinimum)};
}

struct FanState {
  std::array<FanProfile, 4> templates = InitialTemplates();
  FanProfileRecord working{};
  // Where the fan-profile interface stands once installed; later set-ups refresh `working` in place.
  efi::Handle handle = nullptr;
};
FanState& State() {
  static FanState state;
  return state;
}

// A variable's bytes: a byte it lacks reads 0 and is never written.
class Settings {
 public:
  Settings() = default;
  explicit Settings(std::optional<MutableByteView> bytes) : bytes_(bytes.value_or(MutableByteView{})) {}
  uint8_t At(size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
  bool Has(size_t offset) const { return offset < bytes_.size(); }
  void Set(size_t offset, uint32_t value) {
    if (offset < bytes_.size()) bytes_[offset] = static_cast<uint8_t>(value);
  }

 private:
  MutableByteView bytes_;
};

Settings CachedSettings(std::u16string_view name) {
  const BoardInfoSeams& seams = GetBoardInfoSeams();
  if (seams.find_cached_variable == nullptr) return Settings();
  return Settings(seams.find_cached_variable(name, efi::kSetupVariableGuid));
}

std::optional<Bytes> StoredBytes(std::u16string_view name, const efi::Guid& guid) {
  auto variable = ReadVariable(name, guid);
  if (!variable) return std::nullopt;
  return std::move(variable->data);
}

uint8_t ByteOf(const std::optional<Bytes>& bytes, size_t offset) {
  return bytes && offset < bytes->size() ? (*bytes)[offset] : 0;
}

uint32_t CalibrationFlag(const std::optional<Bytes>& flags, size_t fan) {
  if (!flags || flags->size() < 4 * (fan + 1)) return 0;
  return LoadUnaligned<uint32_t>(flags->data() + 4 * fan);
}

// The "Breeze" byte of a fan's manual point for a drive: point 1 and 2 have a byte for each drive.
size_t ManualByte(size_t fan_base, size_t first, bool pwm) { return fan_base + first + (pwm ? 1 : 0); }

uint32_t ClampTemperature(int64_t t) { return static_cast<uint32_t>(std::clamp<int64_t>(t, 0, kMaxTemperature)); }

// The four curves that the settings give a template (Full Speed is fixed).
void BuildCurves(FanProfile& p, size_t index, const Settings& config, const Settings& breeze) {
  const bool pwm = index == kCpuPwm || index == kChassisPwm;
  const size_t standard = kStandardBytes * index;
  const size_t turbo = pwm ? kTurboPwmOffsets : kTurboDcOffsets;
  const size_t silent = pwm ? kSilentPwmOffsets : kSilentDcOffsets;
  for (size_t k = 0; k < 5; ++k) {
    const int64_t t = config.At(standard + k);
    p.standard.t[k] = static_cast<uint32_t>(t);
    p.turbo.t[k] = ClampTemperature(t - config.At(turbo + k));
    p.silent.t[k] = ClampTemperature(t + config.At(silent + k));
  }
  for (size_t k = 0; k < 4; ++k) p.standard.d[k] = config.At(standard + 5 + k);
  p.standard.d[4] = kFullDuty;
  p.turbo.d = p.standard.d;
  p.silent.d = p.standard.d;

  const size_t base = p.fan_id == kChassisFanId ? breeze::kChassisOffset : 0;
  p.manual.t = {p.base_temperature, breeze.At(ManualByte(base, breeze::kPoint1Temperature, pwm)),
                breeze.At(ManualByte(base, breeze::kPoint2Temperature, pwm)),
                breeze.At(base + breeze::kPoint3Temperature), kManualTopTemperature};
  p.manual.d = {p.minimum_duty, PercentToUnits(breeze.At(ManualByte(base, breeze::kPoint1Duty, pwm))),
                PercentToUnits(breeze.At(ManualByte(base, breeze::kPoint2Duty, pwm))),
                PercentToUnits(breeze.At(base + breeze::kPoint3Duty)), kFullDuty};
}

// Stores a manual curve into a fan's "Breeze" bytes, as percentages.
void StoreManualCurve(Settings& breeze, size_t base, bool pwm, const FanCurve& c, uint32_t minimum) {
  breeze.Set(ManualByte(base, breeze::kPoint1Temperature, pwm), c.t[1]);
  breeze.Set(ManualByte(base, breeze::kPoint2Temperature, pwm), c.t[2]);
  breeze.Set(base + breeze::kPoint3Temperature, std::min(c.t[3], kManualTopTemperature));
  breeze.Set(ManualByte(base, breeze::kPoint1Duty, pwm), UnitsToPercent(std::max(c.d[1], minimum)));
  breeze.Set(ManualByte(base, breeze::kPoint2Duty, pwm), UnitsToPercent(c.d[2]));
  const uint32_t top = UnitsToPercent(c.d[3]);
  breeze.Set(base + breeze::kPoint3Duty, c.d[3] < minimum || top > 100 ? 100 : top);
}

board::FanControllerProtocol* Controller() { return LocateProtocol<board::FanControllerProtocol>(); }

void Program(const FanProfile& p, uint32_t mode, int n, uint8_t fan_off) {
  board::FanControllerProtocol* controller = Controller();
  if (mode == kFullSpeed) {
    FanCtlSetupRegisters(controller, n);
  } else if (mode == kManual) {
    const FanCurve& m = p.manual;
    ProgramFanCurve(controller, n, m.d[3], m.t[3], m.d[2], m.t[2], m.d[1], m.t[1]);
    // The chassis fan can stand still below its first point; the control register then holds that temperature.
    const uint32_t control = n == 2 && fan_off == 1 ? m.t[1] : board::fan_register::kCurveMode;
    if (controller != nullptr)
      (void)controller->write_register(0, board::fan_register::Control(n - 1), static_cast<uint8_t>(control));
  } else if (mode < kManual) {
    const FanCurve& c = p.CurveOf(mode);
    if (p.drive_type == kDc) {
      FanCtlWriteCurveA(controller, n, c.t[0], c.t[1], c.t[2], c.d[0], c.d[1]);
    } else {
      FanCtlWriteCurveB(controller, n, c.t[0], c.t[1], c.d[0]);
    }
  }
}

}  // namespace

void NormalizeFanCurve(FanCurve& curve, uint32_t base) {
  auto& t = curve.t;
  t[0] = base;
  for (uint32_t k = 1; k < 5; ++k) t[k] = std::max(t[k], base + kPointSpacing * (k - 1));
  t[4] = std::min(t[4], kManualTopTemperature);
  t[3] = std::min(t[3], t[4]);
  t[2] = std::min(t[2], t[3] - kPointSpacing);
  t[1] = std::min(t[1], t[2] - kPointSpacing);
}

Status InitFanControl() {
  FanState& state = State();
  const std::optional<Bytes> calibration = StoredBytes(u"FanCalibrateData", board::kFanCalibrationDataGuid);
  const std::optional<Bytes> flags = StoredBytes(u"FanCalibrateFlag", efi::kSetupVariableGuid);
  const std::optional<Bytes> hwm = StoredBytes(u"SetupHWMFeatures", efi::kSetupVariableGuid);
  const Settings breeze = CachedSettings(u"Breeze");
  const Settings config = CachedSettings(u"BreezeConfig");

  state.working.cpu = FanProfile{};
  bool chose_pwm[kFanCount] = {};
  for (size_t fan = 0; fan < kFanCount; ++fan) {
    const bool chassis = fan == 1;
    const size_t base = chassis ? breeze::kChassisOffset : 0;
    const uint8_t control = breeze.At(base + breeze::kControl);
    uint8_t profile = breeze.At(base + breeze::kProfile);
    // A profile byte that names no profile is Standard.
    if (profile >= kModeCount) profile = kStandard;
    const bool hwm_pwm = hwm.has_value() && ByteOf(hwm, chassis ? kHwmChassisByte : kHwmCpuByte) == 1;
    const bool pwm = control == breeze::kControlPwm || (control <= 1 && hwm_pwm);
    chose_pwm[fan] = pwm;

    FanProfile& dc = state.templates[chassis ? kChassisDc : kCpuDc];
    FanProfile& pw = state.templates[chassis ? kChassisPwm : kCpuPwm];
    for (FanProfile* p : {&dc, &pw}) {
      p->mode = control != breeze::kControlFullSpeed ? uint32_t{profile} : uint32_t{kFullSpeed};
      if (!chassis) p->drive_type = kFixedDrive;
    }
    dc.fan_off = 0;
    pw.fan_off = chassis ? breeze.At(breeze::kChassisFanOff) : 0;
    const uint32_t flag = CalibrationFlag(flags, fan);
    const bool calibrated = calibration.has_value() && fan < calibration->size();
    if (pwm) {
      pw.minimum_duty = calibrated && flag == static_cast<uint32_t>(board::FanCalibration::kPwm)
                            ? PercentToUnits((*calibration)[fan])
                            : kDefaultPwmMinimum;
    } else {
      dc.minimum_duty = calibrated && flag == static_cast<uint32_t>(board::FanCalibration::kDc)
                            ? PercentToUnits((*calibration)[fan])
                            : kDefaultDcMinimum;
    }
  }
  for (size_t i = 0; i < state.templates.size(); ++i) {
    FanProfile& p = state.templates[i];
    BuildCurves(p, i, config, breeze);
    NormalizeFanCurve(p.manual, p.base_temperature);
  }
  state.working.cpu = state.templates[chose_pwm[0] ? kCpuPwm : kCpuDc];
  state.working.chassis = state.templates[chose_pwm[1] ? kChassisPwm : kChassisDc];

  if (state.handle != nullptr) return Status::kSuccess;
  return InstallProtocol(&state.handle, &state.working);
}

void ApplyFanMode(uint32_t fan_id, uint32_t mode, const FanCurve& curve, uint32_t drive_type, uint8_t fan_off) {
  if (mode >= kModeCount || (fan_id != kCpuFanId && fan_id != kChassisFanId)) return;
  // Without the setup engine there are no settings to keep the choice in, so nothing is programmed either.
  if (GetBoardInfoSeams().find_cached_variable == nullptr) return;
  FanState& state = State();
  Settings breeze = CachedSettings(u"Breeze");
  const bool chassis = fan_id == kChassisFanId;
  // The CPU fan is always driven as DC.
  const bool pwm = chassis && drive_type != kDc;
  const size_t base = chassis ? breeze::kChassisOffset : 0;
  FanProfile& chosen = state.templates[chassis ? (pwm ? kChassisPwm : kChassisDc) : kCpuDc];
  FanProfile& working = chassis ? state.working.chassis : state.working.cpu;
  if (!chassis) chosen.drive_type = kDc;
  if (mode != kFullSpeed) breeze.Set(base + breeze::kControl, pwm ? breeze::kControlPwm : breeze::kControlDc);
  working.mode = mode;
  if (mode == kManual) {
    chosen.manual = curve;
    working.manual = curve;
    breeze.Set(base + breeze::kProfile, kManual);
    StoreManualCurve(breeze, base, pwm, curve, chosen.minimum_duty);
    if (pwm) {
      breeze.Set(breeze::kChassisFanOff, fan_off);
      working.fan_off = fan_off;
    }
  } else if (mode == kFullSpeed) {
    breeze.Set(base + breeze::kControl, breeze::kControlFullSpeed);
  } else {
    breeze.Set(base + breeze::kProfile, mode);
  }
  if (chassis) {
    ProgramFanProfileB(chosen, mode, pwm ? fan_off : 0);
  } else {
    ProgramFanProfile(chosen, mode);
  }
}

void LoadDefaultFanProfile(uint32_t fan_id, uint32_t drive_type) {
  FanState& state = State();
  if (fan_id == kCpuFanId) {
    state.working.cpu = state.templates[drive_type == kPwm ? kCpuPwm : kCpuDc];
  } else if (fan_id == kChassisFanId) {
    Hardware& hardware = GetHardware();
    if (drive_type == kDc) {
      hardware.Write32(board::kFanModeRegister, hardware.Read32(board::kFanModeRegister) & ~board::kFanModePwmBit);
    } else if (drive_type == kPwm) {
      hardware.Write32(board::kFanModeRegister, hardware.Read32(board::kFanModeRegister) | board::kFanModePwmBit);
      hardware.Write32(board::kFanModeRegister2, hardware.Read32(board::kFanModeRegister2) & ~board::kFanModePwmBit);
    }
    state.working.chassis = state.templates[drive_type == kPwm ? kChassisPwm : kChassisDc];
  }
}

void ProgramFanProfile(const FanProfile& profile, uint32_t mode) { Program(profile, mode, 1, 0); }

void ProgramFanProfileB(const FanProfile& profile, uint32_t mode, uint8_t fan_off) {
  Program(profile, mode, 2, fan_off);
}

FanProfile& WorkingProfile(uint32_t fan_id) {
  return fan_id == kChassisFanId ? State().working.chassis : State().working.cpu;
}

const FanProfileRecord& WorkingProfiles() { return State().working; }

void ResetFanControl() {
  FanState& state = State();
  if (state.handle != nullptr) {
    (void)GetBootServices()->uninstall_protocol_interface(state.handle, &FanProfileRecord::kGuid, &state.working);
  }
  state = FanState{};
}

}  // namespace kova::gui::fan
