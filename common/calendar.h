#pragma once
// The Gregorian calendar, for the clock's pages and controls.

namespace kova {

constexpr bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// 28 to 31; 31 for a month outside 1 to 12.
constexpr int DaysInMonth(int year, int month) {
  switch (month) {
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

// 0 Sunday to 6 Saturday, by the Gregorian congruence: March to December count as months 1 to 10 of the year,
// January and February as 11 and 12 of the year before.
constexpr int DayOfWeek(int year, int month, int day) {
  int m = month - 2;
  int y = year;
  if (m <= 0) {
    m += 12;
    y -= 1;
  }
  const int century = y / 100;
  const int yy = y % 100;
  const int sum = day + (13 * m - 1) / 5 + yy + yy / 4 + century / 4 + 5 * century;
  return (sum % 7 + 7) % 7;
}

}  // namespace kova
