#pragma once
// The toolkit's one clock: milliseconds derived from the processor's time-stamp counter, whose rate is measured once
// with a 1 ms stall. Timers and animations advance only from loop passes, never from firmware events.

#include <cstdint>

namespace kova::toolkit {

// Where the counter and the stall come from: the processor and the boot services in the driver, a virtual clock in
// tests.
class CClockSource {
 public:
  virtual uint64_t ReadCounter() = 0;
  virtual void StallMicroseconds(uint64_t microseconds) = 0;

 protected:
  ~CClockSource() = default;
};

// Installs a source in place of the machine's (the processor's counter and the boot services' stall) and forgets
// the measured rate; null goes back to the machine's.
void SetClockSource(CClockSource* source);

// Counter ticks per second: the first call stalls 1000 us between two reads and keeps (difference x 1000).
uint64_t GetTscFrequency();

// Exact integer conversions of a counter value that cannot overflow 64 bits.
uint64_t TicksToMilliseconds(uint64_t ticks);
uint64_t TicksToNanoseconds(uint64_t ticks);

uint64_t ReadTimeStampCounter();
// UI time: milliseconds of the current counter value.
uint64_t UiMilliseconds();

}  // namespace kova::toolkit
