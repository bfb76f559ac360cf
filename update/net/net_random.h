#pragma once
// The client's identifiers and magic numbers, mixed from the firmware clock. Not secret: they only have to differ
// from one use to the next.

#include <cstdint>

#include "platform/efi/base.h"

namespace kova::update {

class RandomSource {
 public:
  virtual uint32_t Next() = 0;

 protected:
  ~RandomSource() = default;
};

// Two calls within one clock tick would give the same value; the low 16 bits, which the DNS id uses, are then
// changed so that no value follows itself.
class NetRandom16 {
 public:
  uint32_t Next(const efi::Time& now);

 private:
  uint32_t last_ = 0;
  bool has_last_ = false;
};

}  // namespace kova::update
