#pragma once
// The date and time page: a full-screen dialog, opened by a click on a clock, with six fields for month, day, year,
// hour, minute and second. The fields follow the real-time clock until the user starts typing into one; "Save" sets
// the clock to what they show and "Cancel" (or ESC) leaves it as it is.

#include <cstdint>

#include "gui/items/item_tree.h"
#include "platform/efi/base.h"

namespace kova::gui {

enum class DateTimeField : uint8_t { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// Stores a typed value with the page's clamps: the year to 1998-2097, the month to 1-12, the day to the month's
// length (also after the month or the year changed it), the hour, minute and second to their ranges.
void StoreDateTimeField(efi::Time& time, DateTimeField field, uint16_t value);

// The click handler of the clocks.
void OpenDateTimePage();
void FreeDateTimePage();

// The record that the fields show and edit; the page's tree while it exists.
const efi::Time& DateTimePageTime();
ItemNode* DateTimePageRoot();

// Gives the Advanced Mode frame's clock its click (once the frame is built, before its widgets are).
void ConnectDateTimePage(ItemNode& frame_root);

}  // namespace kova::gui
