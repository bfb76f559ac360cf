#pragma once
// The short key wait of the engine's text-mode objects: one key from the console, or nothing after 50 ms.

#include "common/status.h"
#include "engine/hooks/hook_records.h"

namespace kova::engine {

inline constexpr uint64_t kKeyWaitMilliseconds = 50;

// The board's key-code service on the console-input handle, else the console's extended or plain text input.
// EFI_NOT_READY when no key came within the wait; keys typed ahead behind the one returned are dropped.
Status ReadKeyStrokeTimed(KeyRecord& key);

}  // namespace kova::engine
