#pragma once
// The platform's record of a failed start and its policy. A board that noticed that the last start failed (a
// watchdog, a CMOS loss) installs the state; its policy says whether the power-on flow acts on it. When it does,
// the flow lets the state ask the user, and enters setup when the answer asks for it.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::board {

struct PostFailureStateProtocol {
  static constexpr efi::Guid kGuid = {0x3EBBF3E6, 0x455B, 0x4526, {0x86, 0x45, 0xAE, 0x5D, 0xF3, 0x27, 0xFB, 0xCD}};

  uint8_t reserved0;
  // The two failures that the platform records; 1 when it happened.
  uint8_t first_flag;
  uint8_t second_flag;
  uint8_t reserved1[5];
  // Tells the user and asks; an answer of 1 (or the status kEnterSetupAnswer) asks for setup.
  Status(EFIAPI* ask)(uint8_t* answer);
  void* reserved2[2];
  // Brings the record up to date before the policy reads it.
  void(EFIAPI* refresh)();
};
static_assert(offsetof(PostFailureStateProtocol, first_flag) == 1 &&
              offsetof(PostFailureStateProtocol, second_flag) == 2 && offsetof(PostFailureStateProtocol, ask) == 8 &&
              offsetof(PostFailureStateProtocol, refresh) == 32);

// The status with which `ask` asks for setup whatever the answer byte says.
inline constexpr Status kEnterSetupAnswer = static_cast<Status>(0x88000001);

struct PostFailurePolicyProtocol {
  static constexpr efi::Guid kGuid = {0xE9B69347, 0x0A01, 0x43BE, {0x99, 0xC1, 0x85, 0xC0, 0xE1, 0x46, 0xD4, 0xE0}};

  // 0 when the failure is to be acted on.
  uint64_t(EFIAPI* check)(PostFailureStateProtocol* state);
};

}  // namespace kova::board
