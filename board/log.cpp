#include "board/log.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/hardware.h"

namespace kova::board {

void Log(const char* format, ...) {
  char line[256] = "kova-board: ";
  constexpr size_t kPrefix = sizeof("kova-board: ") - 1;
  va_list arguments;
  va_start(arguments, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above sets it; the analyzer misses that
  const int written = vsnprintf(line + kPrefix, sizeof(line) - kPrefix - 1, format, arguments);
  va_end(arguments);
  size_t length = kPrefix + (written < 0 ? 0 : static_cast<size_t>(written));
  if (length > sizeof(line) - 2) length = sizeof(line) - 2;
  line[length++] = '\n';
  DebugLog(std::string_view(line, length));
}

}  // namespace kova::board
