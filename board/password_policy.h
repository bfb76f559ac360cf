#pragma once
// The board's password policy: the user password guards the start as well as setup, so it is asked at power-on.

#include "common/status.h"

namespace kova::board {

// Installs the policy record that the driver reads when it starts.
Status InstallPasswordPolicy();

}  // namespace kova::board
