#pragma once
// The key-code input service on the console-input handle, over that handle's extended text input.

#include "common/status.h"

namespace kova::board {

Status InstallKeyCodeService();

// Queues a character as if typed on the keyboard (the on-screen keypad's keys); false when the queue is full.
bool TypeKey(char16_t character);

}  // namespace kova::board
