#pragma once
// The TPM driver's summary of the TPM for the setup pages: a byte record whose meaning is the TPM driver's. The
// setup browser copies some of its bytes into its own setup data.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

struct TpmInformation {
  static constexpr efi::Guid kGuid = {0xBB6CBEFF, 0xE072, 0x40D2, {0xA6, 0xEB, 0xBA, 0xB7, 0x5B, 0xDE, 0x87, 0xE7}};
  static constexpr size_t kSize = 24;

  uint8_t bytes[kSize];
};
static_assert(sizeof(TpmInformation) == 24);

}  // namespace kova::board
