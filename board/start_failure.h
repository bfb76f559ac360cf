#pragma once
// The record of a failed start and its policy, as a board with a start watchdog has them: the two failure flags,
// a refresh that counts how often the flow looked, and a question on the console whose F1 answer asks for setup.
// The policy acts on every recorded failure. It is off unless a test hands the machine the file
// "opt/kova/start-failure" (its bytes: the first and the second flag); on the host a test installs it itself.

#include <cstdint>

#include "common/status.h"

namespace kova::board {

struct StartFailureRecord {
  uint8_t first_flag = 0;
  uint8_t second_flag = 0;
};

// Without `record`, only when the machine's file asks for it (EFI_NOT_STARTED otherwise).
Status InstallStartFailure(const StartFailureRecord* record = nullptr);
void RemoveStartFailure();

// How often the flow refreshed the record.
uint32_t StartFailureRefreshCount();

}  // namespace kova::board
