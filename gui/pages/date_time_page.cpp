#include "gui/pages/date_time_page.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/calendar.h"
#include "gui/dialogs/page_return.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/colours.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum PageNode : uint32_t {
  kRoot = 40960,
  kScrim = 40961,
  kBand = 40962,
  kTitle = 40963,
  kHelp = 40964,
  kDateRow = 40965,
  kMonthLabel = 40966,
  kYearBox = 40967,
  kDayLabel = 40968,
  kYearLabel = 40969,
  kMonthBox = 40970,
  kDateSlash1 = 40971,
  kDateSlash2 = 40972,
  kDayBox = 40973,
  kTimeRow = 40975,
  kHourLabel = 40976,
  kHourBox = 40977,
  kMinuteLabel = 40978,
  kSecondLabel = 40979,
  kMinuteBox = 40980,
  kTimeColon1 = 40981,
  kTimeColon2 = 40982,
  kSecondBox = 40983,
  kButtonRow = 40984,
  kSave = 40985,
  kCancel = 40986,
};

// The fields' item codes, in the order of DateTimeField.
constexpr uint32_t kFieldCodes[] = {0x10020, 0x10021, 0x10022, 0x10023, 0x10024, 0x10025};
constexpr uint32_t kFieldBoxes[] = {kYearBox, kMonthBox, kDayBox, kHourBox, kMinuteBox, kSecondBox};

constexpr uint16_t kFirstYear = 1998;
constexpr uint16_t kLastYear = 2097;

constexpr LayoutRow kLayout[] = {
    {kRoot, 0, wc::kPopup, kRoot, 0, Kind::kNone, item_code::kDialogRoot},
    {kScrim, kRoot, wc::kPageContainer, kScrim},
    {kBand, kRoot, wc::kPageContainer, kBand},
    {kTitle, kRoot, wc::kTextLabel, kTitle, strings::kDateTimeTitle, Kind::kText, item_code::kFixedText},
    {kHelp, kRoot, wc::kTextLabel, kHelp, strings::kDateTimeHelp, Kind::kText, item_code::kFixedText},
    {kDateRow, kRoot, wc::kPageContainer, kDateRow},
    {kMonthLabel, kDateRow, wc::kTextLabel, kMonthLabel, strings::kDateTimeMonth, Kind::kText, item_code::kFixedText},
    {kDayLabel, kDateRow, wc::kTextLabel, kDayLabel, strings::kDateTimeDay, Kind::kText, item_code::kFixedText},
    {kYearLabel, kDateRow, wc::kTextLabel, kYearLabel, strings::kDateTimeYear, Kind::kText, item_code::kFixedText},
    {kMonthBox, kDateRow, wc::kEditBox, kMonthBox, 0, Kind::kI16, kFieldCodes[1]},
    {kDateSlash1, kDateRow, wc::kTextLabel, kDateSlash1, strings::kDateSeparator, Kind::kText, item_code::kFixedText},
    {kDayBox, kDateRow, wc::kEditBox, kDayBox, 0, Kind::kI16, kFieldCodes[2]},
    {kDateSlash2, kDateRow, wc::kTextLabel, kDateSlash2, strings::kDateSeparator, Kind::kText, item_code::kFixedText},
    {kYearBox, kDateRow, wc::kEditBox, kYearBox, 0, Kind::kI16, kFieldCodes[0]},
    {kTimeRow, kRoot, wc::kPageContainer, kTimeRow},
    {kHourLabel, kTimeRow, wc::kTextLabel, kHourLabel, strings::kDateTimeHour, Kind::kText, item_code::kFixedText},
    {kMinuteLabel, kTimeRow, wc::kTextLabel, kMinuteLabel, strings::kDateTimeMinute, Kind::kText,
     item_code::kFixedText},
    {kSecondLabel, kTimeRow, wc::kTextLabel, kSecondLabel, strings::kDateTimeSecond, Kind::kText,
     item_code::kFixedText},
    {kHourBox, kTimeRow, wc::kEditBox, kHourBox, 0, Kind::kI16, kFieldCodes[3]},
    {kTimeColon1, kTimeRow, wc::kTextLabel, kTimeColon1, strings::kTimeSeparator, Kind::kText, item_code::kFixedText},
    {kMinuteBox, kTimeRow, wc::kEditBox, kMinuteBox, 0, Kind::kI16, kFieldCodes[4]},
    {kTimeColon2, kTimeRow, wc::kTextLabel, kTimeColon2, strings::kTimeSeparator, Kind::kText, item_code::kFixedText},
    {kSecondBox, kTimeRow, wc::kEditBox, kSecondBox, 0, Kind::kI16, kFieldCodes[5]},
    {kButtonRow, kRoot, wc::kPageContainer, kButtonRow},
    {kSave, kButtonRow, wc::kPushButton, kSave, strings::kDateTimeSave, Kind::kText, item_code::kFixedTextAction},
    {kCancel, kButtonRow, wc::kPushButton, kCancel, strings::kDateTimeCancel, Kind::kText, item_code::kFixedTextAction},
};

using namespace theme;  // the table reads as the page it makes

constexpr int32_t kFieldWidth = 70;
constexpr int32_t kFieldHeight = 46;
constexpr int32_t kButtonWidth = 130;
constexpr auto kRootStyle = Place(0, 0, 1024, 786);
constexpr auto kScrimStyle = Join(Place(0, 0, 1024, 768), std::array{Background(theme::kScrim)});
constexpr auto kBandStyle = Join(Place(0, 216, 1024, 351), std::array{Background(kDialog)});
constexpr auto kTitleStyle = Join(Place(254, 224, 512, 24), std::array{TextColour(kAccent), FontSize(kBodySize)});
constexpr auto kHelpStyle = Join(Place(254, 251, 512, 40), std::array{TextColour(kLabel), FontSize(kSmallSize)});
constexpr auto kFieldRow(int32_t y) { return Place(0, y, 1024, 80); }
constexpr auto FieldLabel(int32_t x) {
  return Join(Place(x, 12, kFieldWidth, 20), std::array{TextColour(kLabel), FontSize(kSmallSize), TextAlign(1)});
}
constexpr auto Field(int32_t x) {
  // Typing replaces the field's value, as on a clock.
  return Join(Place(x, 34, kFieldWidth, kFieldHeight), TextLook(kValue, kClockSize),
              std::array{TextAlign(1), Attr(toolkit::attr::kTypeOver, 1)}, kControlLook);
}
constexpr auto Separator(int32_t x) {
  return Join(Place(x, 34, 22, kFieldHeight), std::array{TextColour(kLabel), FontSize(kClockSize), TextAlign(1)});
}
constexpr auto PageButton(int32_t x) {
  return Join(Place(x, 10, kButtonWidth, 35), ButtonText(kButtonWidth, kBodySize, kValue), kAccentButtonLook,
              std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});
}
constexpr auto kDateRowStyle = kFieldRow(306);
constexpr auto kTimeRowStyle = kFieldRow(386);
constexpr auto kButtonRowStyle = Place(0, 512, 1024, 80);
constexpr auto kFirstColumn = FieldLabel(370);
constexpr auto kSecondColumn = FieldLabel(462);
constexpr auto kThirdColumn = FieldLabel(554);
constexpr auto kFirstField = Field(370);
constexpr auto kSecondField = Field(462);
constexpr auto kThirdField = Field(554);
constexpr auto kFirstSeparator = Separator(440);
constexpr auto kSecondSeparator = Separator(532);
constexpr auto kSaveStyle = PageButton(493);
constexpr auto kCancelStyle = PageButton(633);

constexpr StyleList kStyles[] = {
    {kRoot, kRootStyle},
    {kScrim, kScrimStyle},
    {kBand, kBandStyle},
    {kTitle, kTitleStyle},
    {kHelp, kHelpStyle},
    {kDateRow, kDateRowStyle},
    {kMonthLabel, kFirstColumn},
    {kDayLabel, kSecondColumn},
    {kYearLabel, kThirdColumn},
    {kMonthBox, kFirstField},
    {kDayBox, kSecondField},
    {kYearBox, kThirdField},
    {kDateSlash1, kFirstSeparator},
    {kDateSlash2, kSecondSeparator},
    {kTimeRow, kTimeRowStyle},
    {kHourLabel, kFirstColumn},
    {kMinuteLabel, kSecondColumn},
    {kSecondLabel, kThirdColumn},
    {kHourBox, kFirstField},
    {kMinuteBox, kSecondField},
    {kSecondBox, kThirdField},
    {kTimeColon1, kFirstSeparator},
    {kTimeColon2, kSecondSeparator},
    {kButtonRow, kButtonRowStyle},
    {kSave, kSaveStyle},
    {kCancel, kCancelStyle},
};

struct PageState {
  efi::Time time{};
  // While set, the fields follow the clock.
  bool refresh_on = true;
  std::unique_ptr<ItemNode> root;
};
PageState& Page() {
  static PageState state;
  return state;
}

struct FieldRange {
  uint16_t minimum;
  uint16_t maximum;
};

// What a field takes as typed; StoreDateTimeField narrows it further. The day takes 31 in any month, so that 31
// April becomes the month's last day instead of an error.
FieldRange RangeOf(DateTimeField field) {
  switch (field) {
    case DateTimeField::kYear:
      return {1970, 2999};
    case DateTimeField::kMonth:
      return {1, 12};
    case DateTimeField::kDay:
      return {1, 31};
    case DateTimeField::kHour:
      return {0, 23};
    case DateTimeField::kMinute:
    case DateTimeField::kSecond:
      return {0, 59};
  }
  return {0, 0};
}

uint16_t FieldValue(const efi::Time& time, DateTimeField field) {
  switch (field) {
    case DateTimeField::kYear:
      return time.year;
    case DateTimeField::kMonth:
      return time.month;
    case DateTimeField::kDay:
      return time.day;
    case DateTimeField::kHour:
      return time.hour;
    case DateTimeField::kMinute:
      return time.minute;
    case DateTimeField::kSecond:
      return time.second;
  }
  return 0;
}

DateTimeField FieldOf(const ItemDescriptor& d) {
  for (size_t i = 0; i < std::size(kFieldCodes); ++i) {
    if (kFieldCodes[i] == d.type_code) return static_cast<DateTimeField>(i);
  }
  return DateTimeField::kSecond;
}

void ReadClock() {
  efi::RuntimeServices* runtime = GetRuntimeServices();
  efi::Time now{};
  if (runtime != nullptr && !IsError(runtime->get_time(&now, nullptr))) Page().time = now;
}

void RefreshFields() {
  PageState& page = Page();
  if (!page.root) return;
  RefreshSubtreeText(*page.root);
  ApplyItemDirtyLevel(*page.root);
}

// Back to the setup page and its focus; the page's widgets go, its tree stays until the next opening.
void LeavePage() {
  ReturnToSetupPage();
  if (ItemNode* root = Page().root.get()) ReleaseItemWidget(*root);
}

void ApplyTime() {
  efi::RuntimeServices* runtime = GetRuntimeServices();
  // A refusal (a date the clock cannot hold) leaves the clock as it was; the page closes either way.
  if (runtime != nullptr) (void)runtime->set_time(&Page().time);
  LeavePage();
}

void GiveFieldBehaviour(ItemNode& node) {
  node.storage_kind = toolkit::ItemStorageKind::kRangeI16;
  node.wants_action = true;
  ItemBehaviour& behaviour = node.descriptor->behaviour;
  behaviour.options = [](const ItemDescriptor& d) -> toolkit::ValueRecord {
    const FieldRange range = RangeOf(FieldOf(d));
    return toolkit::NumericRange{range.minimum, range.maximum, 1, toolkit::NumberDisplay::kSignedDecimal};
  };
  behaviour.text = [](const ItemDescriptor& d) -> std::optional<Bytes> {
    const uint16_t value = FieldValue(Page().time, FieldOf(d));
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  };
  // Typing into any field stops the clock from overwriting what the user is entering.
  behaviour.notice = [](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
    if (code == WidgetActionCode::kEditBegan) Page().refresh_on = false;
  };
  behaviour.commit = [](ItemDescriptor& d, const WidgetEventData* data) {
    if (data == nullptr || data->value.size() < 2) return;
    Page().refresh_on = false;
    StoreDateTimeField(Page().time, FieldOf(d), static_cast<uint16_t>(data->value[0] | data->value[1] << 8));
    RefreshFields();
  };
}

std::unique_ptr<ItemNode> BuildDateTimePage() {
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kLayout);
  if (!root) return nullptr;
  root->wants_action = true;
  root->descriptor->behaviour.tick = [](ItemDescriptor&) {
    if (!Page().refresh_on) return;
    ReadClock();
    RefreshFields();
  };
  root->descriptor->behaviour.cancel = [](ItemDescriptor&) {
    LeavePage();
    return true;
  };
  for (uint32_t id : kFieldBoxes) GiveFieldBehaviour(*FindNodeByLayoutId(*root, id));
  ItemNode* save = FindNodeByLayoutId(*root, kSave);
  ItemNode* cancel = FindNodeByLayoutId(*root, kCancel);
  save->wants_action = cancel->wants_action = true;
  save->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { ApplyTime(); };
  cancel->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { LeavePage(); };
  ApplyStyleTable(*root, kStyles);
  return root;
}

}  // namespace

void StoreDateTimeField(efi::Time& time, DateTimeField field, uint16_t value) {
  switch (field) {
    case DateTimeField::kYear:
      time.year = std::clamp(value, kFirstYear, kLastYear);
      break;
    case DateTimeField::kMonth:
      time.month = static_cast<uint8_t>(std::clamp<uint16_t>(value, 1, 12));
      break;
    case DateTimeField::kDay:
      time.day = static_cast<uint8_t>(std::max<uint16_t>(value, 1));
      break;
    case DateTimeField::kHour:
      time.hour = static_cast<uint8_t>(value > 23 ? 0 : value);
      break;
    case DateTimeField::kMinute:
      time.minute = static_cast<uint8_t>(value > 59 ? 0 : value);
      break;
    case DateTimeField::kSecond:
      time.second = static_cast<uint8_t>(value > 59 ? 0 : value);
      break;
  }
  // A new month or year can shorten the month under the day (31 May to April, 29 February to 2023).
  time.day = std::clamp<uint8_t>(time.day, 1, static_cast<uint8_t>(DaysInMonth(time.year, time.month)));
}

void OpenDateTimePage() {
  PageState& page = Page();
  page.refresh_on = true;
  RememberFocusForReturn();
  ReadClock();
  FreeDateTimePage();
  page.root = BuildDateTimePage();
  if (!page.root) return;
  ShowPageNode(page.root.get(), FindNodeByLayoutId(*page.root, kMonthBox)->descriptor.get());
}

void FreeDateTimePage() {
  PageState& page = Page();
  if (!page.root) return;
  ReleaseItemWidget(*page.root);
  page.root.reset();
}

const efi::Time& DateTimePageTime() { return Page().time; }

ItemNode* DateTimePageRoot() { return Page().root.get(); }

void ConnectDateTimePage(ItemNode& frame_root) {
  constexpr uint32_t kFrameClock = 28681;
  ItemNode* clock = FindNodeByLayoutId(frame_root, kFrameClock);
  if (clock == nullptr || !clock->descriptor) return;
  clock->wants_action = true;
  clock->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { OpenDateTimePage(); };
}

}  // namespace kova::gui
