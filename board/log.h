#pragma once
// The board's log: lines on the debug port, which the machine writes to its log file.

namespace kova::board {

// A printf-style line; "kova-board: " goes in front and a newline at the end.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

}  // namespace kova::board
