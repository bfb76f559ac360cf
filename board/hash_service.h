#pragma once
// The hash service (SHA-256 over a list of data elements), and the TPM driver's summary for the setup pages. The
// machine has no TPM: its summary says so with zeros, unless a test hands in another.

#include "common/status.h"
#include "platform/board/tpm_state.h"

namespace kova::board {

Status InstallHashService();
void RemoveHashService();

Status InstallTpmInformation(const TpmInformation* summary = nullptr);
void RemoveTpmInformation();

}  // namespace kova::board
