#pragma once
// The front end's operation table as the probe offers it: operation 0 only, until the power-on flow takes its place.

#include "platform/efi/base.h"

namespace kova::test::probe {

inline constexpr int kPostFrontEndOperations = 18;

struct PostFrontEndProtocol {
  static constexpr efi::Guid kGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
  using Operation = Status(EFIAPI*)();
  Operation operations[kPostFrontEndOperations];
};
static_assert(sizeof(PostFrontEndProtocol) == kPostFrontEndOperations * 8);

}  // namespace kova::test::probe
