#pragma once
// The weekday of a date of the Gregorian calendar, as the text screen's date field and the toolkit's clock show it.

#include <cstdint>

namespace kova {

// 0 Sunday to 6 Saturday. January and February count as the last months of the year before.
constexpr uint8_t DayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  int m = month - 2;
  int y = year;
  if (m <= 0) {
    m += 12;
    y -= 1;
  }
  const int century = y / 100;
  const int yy = y % 100;
  const int sum = day + (13 * m - 1) / 5 + yy + yy / 4 + century / 4 + 5 * century;
  return static_cast<uint8_t>(((sum % 7) + 7) % 7);
}

}  // namespace kova
