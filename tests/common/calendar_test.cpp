/*
 * Pins the lengths of months and the numbering of weekdays, and what both give for dates that do
 * not exist.
 */
#include "common/calendar.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(Calendar, MonthLengthsFollowTheLeapYearRule) {
  const struct {
    // 1900 and 2100 divide by 100 but not by 400, so February keeps 28 days; 2000 divides by 400
    // and gets 29. Month 13 must answer 31.
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28},  {2000, 2, 29},  {2100, 2, 28},
               {2026, 1, 31}, {2026, 4, 30}, {2026, 11, 30}, {2026, 12, 31}, {2026, 13, 31}};
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(Calendar, DaysOfTheWeekStartOnSunday) {
  const struct {
    // Sunday is 0, as for 2026-12-27, and Saturday is 6, as for 2000-01-01.
    int year, month, day, weekday;
  } cases[] = {{2000, 3, 1, 3},   {2000, 1, 1, 6}, {2024, 2, 29, 4}, {1999, 12, 31, 5},
               {2026, 12, 27, 0}, {1998, 1, 1, 4}, {2099, 12, 31, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(DayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
  // A clock that reads nonsense still names a day.
  for (const int month : {0, 13, 255}) {
    const int weekday = DayOfWeek(0, month, 0);
    EXPECT_TRUE(weekday >= 0 && weekday < 7) << month;
  }
}

}  // namespace
}  // namespace kova
