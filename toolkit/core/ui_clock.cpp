#include "toolkit/core/ui_clock.h"

#include <bit>

#include "platform/firmware.h"
#include "platform/hardware.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {
namespace {

// The processor's counter and the boot services' stall: the source unless a test installs its own.
class CMachineClock final : public CClockSource {
 public:
  uint64_t ReadCounter() override { return GetHardware().ReadTsc(); }
  void StallMicroseconds(uint64_t microseconds) override {
    if (efi::BootServices* boot = GetBootServices()) boot->stall(microseconds);
  }
};

constinit Singleton<CMachineClock> MachineClock;
CClockSource* Source = nullptr;

CClockSource& CurrentSource() { return Source != nullptr ? *Source : MachineClock.Get(); }
uint64_t Frequency = 0;

// (ticks / f) x unit + the remainder scaled so that remainder x unit stays inside 64 bits.
uint64_t Convert(uint64_t ticks, uint64_t unit) {
  const uint64_t f = GetTscFrequency();
  if (f == 0) return 0;
  const uint64_t whole = ticks / f;
  const uint64_t rest = ticks % f;
  const int highest = rest == 0 ? -1 : 63 - std::countl_zero(rest);
  // At most 34 significant bits remain, and 2^34 x 10^9 is still below 2^64.
  const int shift = highest > 33 ? highest - 33 : 0;
  return whole * unit + ((rest >> shift) * unit) / (f >> shift);
}

}  // namespace

void SetClockSource(CClockSource* source) {
  Source = source;
  Frequency = 0;
}

uint64_t GetTscFrequency() {
  if (Frequency == 0) {
    CClockSource& source = CurrentSource();
    const uint64_t before = source.ReadCounter();
    source.StallMicroseconds(1000);
    Frequency = (source.ReadCounter() - before) * 1000;
  }
  return Frequency;
}

uint64_t TicksToMilliseconds(uint64_t ticks) { return Convert(ticks, 1000); }
uint64_t TicksToNanoseconds(uint64_t ticks) { return Convert(ticks, 1000000000); }

uint64_t ReadTimeStampCounter() { return CurrentSource().ReadCounter(); }
uint64_t UiMilliseconds() {
  // The first measurement stalls: the counter is read after it, not before.
  GetTscFrequency();
  return TicksToMilliseconds(ReadTimeStampCounter());
}

}  // namespace kova::toolkit
