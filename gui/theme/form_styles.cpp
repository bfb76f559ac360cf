#include "gui/items/item_tree.h"
#include "gui/theme/images.h"
#include "gui/theme/styles.h"

namespace kova::gui::theme {
namespace {

constexpr int32_t kRowWidth = 797;
constexpr uint32_t kNavigationMode = 353;
constexpr uint32_t kPassEverythingUp = 7;
// A row's cells stand in one line, kCellTop below the row's top: the prompt at the inset, the value at kValueX. A
// cell's box starts kFocusPad before its text, so that a focused prompt's outline frames its text.
constexpr int32_t kCellTop = 2;
constexpr int32_t kCellHeight = kRowHeight - 2 * kCellTop;
constexpr int32_t kFlowStart = kRowInset - kFocusPad;
constexpr int32_t kPromptBox = kPromptWidth + kFocusPad;
constexpr int32_t kCellGap = kValueX - kFlowStart - kPromptBox;
// Buttons across a row end where the value controls do, clear of the body's scroll bar.
constexpr int32_t kRowEnd = kValueX + kValueWidth;
constexpr int32_t kButtonBox = kRowEnd - kFlowStart;
// A reference row: its button, then the arrow close beside it.
constexpr int32_t kArrowSize = 16;
constexpr int32_t kArrowGap = 4;
constexpr int32_t kArrowButtonBox = kButtonBox - kArrowSize - kArrowGap;
// DRAM value cells between a memory question's prompt and its value: one for each channel, or one voltage.
constexpr int32_t kDramCellWidth = 56;
constexpr int32_t kDramVoltageWidth = 70;
constexpr int32_t DramPromptBox(int32_t cells, int32_t cell_width) {
  return kPromptBox - cells * (cell_width + kCellGap);
}

// A form page hands every move that leaves its rows to the frame (left and right go to the tabs).
constexpr auto kPage = Join(Place(0, 0, 837, 466), std::array{Attr(kNavigationMode, kPassEverythingUp)});
constexpr auto kBody = Join(Place(20, 10, kRowWidth, 446), std::array{Attr(toolkit::attr::kLayoutValue7, kRowGap)});
// A hairline between the tabs and the page, fading out at both ends.
constexpr auto kHeader = Join(Place(20, 0, kRowWidth, 2), std::array{Image(kFormHeaderImage)});
constexpr std::array<StyleRow, 5> RowLook(int32_t gap) {
  return {Width(kRowWidth), Height(kRowHeight), Attr(toolkit::attr::kLayoutValue0 + 2, kFlowStart),
          Attr(toolkit::attr::kLayoutValue0 + 3, kCellTop), Attr(toolkit::attr::kLayoutValue0 + 4, gap)};
}
constexpr auto kRow = RowLook(kCellGap);
constexpr auto kArrowRow = RowLook(kArrowGap);
constexpr auto PromptLook(int32_t box) {
  return Join(Place(kFlowStart, kCellTop, box, kCellHeight), TextLook(kLabel), std::array{TextInset()});
}
constexpr auto kPrompt = PromptLook(kPromptBox);
constexpr auto kSubtitle =
    Join(Place(kFlowStart, kCellTop, kButtonBox, kCellHeight),
         std::array{TextColour(kAccent), DisabledTextColour(kDisabledText), FontSize(kBodySize), TextInset()});
constexpr auto kTextValue = Join(Place(kValueX, kCellTop, kValueWidth, kCellHeight), TextLook(kValue));
// A text statement's second text that takes two lines or more: its row grows with it.
constexpr auto kWrappingRow = Join(kRow, std::array{Attr(toolkit::attr::kAutoHeight, 1)});
constexpr auto kWrappingText =
    Join(kTextValue, std::array{Attr(toolkit::attr::kAutoHeight, 1), Attr(toolkit::attr::kFixedHeight, kCellHeight)});
constexpr auto kValueControl = Join(Place(kValueX, kCellTop, kValueWidth, kCellHeight), TextLook(kValue), kControlLook);
// A number or a text: typed from the left, clear of the box's edge.
constexpr auto kField = Join(kValueControl, std::array{Attr(toolkit::attr::kTextX, kFocusPad)});
// A one-of's drop-down: the dialog ground, the focused option in the accent, the one under the pointer lighter.
constexpr auto kSelector = Join(
    kValueControl,
    std::array{Attr(toolkit::attr::kListTextColour, kLabel), Attr(toolkit::attr::kListBackground, kDialog),
               Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
               Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
               Attr(toolkit::attr::kListOverBackground, kRaised), Attr(toolkit::attr::kListFitsContent, 1)});
// The switch: its pictures by look (on, then off), nothing drawn behind them.
constexpr auto kCheck = Join(
    Place(kValueX, kCellTop, 52, kCellHeight),
    std::array{Attr(toolkit::attr::kCheckNormalImage, kSwitchOn), Attr(toolkit::attr::kCheckNormalImageOff, kSwitchOff),
               Attr(toolkit::attr::kCheckFocusedImage, kSwitchOnFocused),
               Attr(toolkit::attr::kCheckFocusedImageOff, kSwitchOffFocused),
               Attr(toolkit::attr::kCheckOverFocusedImage, kSwitchOnFocused),
               Attr(toolkit::attr::kCheckOverFocusedImageOff, kSwitchOffFocused),
               Attr(toolkit::attr::kCheckDisabledImage, kSwitchOnDisabled),
               Attr(toolkit::attr::kCheckDisabledImageOff, kSwitchOffDisabled), Attr(toolkit::attr::kLabelStyle, 0)});
// A button across the row (a reference, an action, a password): its title at the prompts' inset, in the middle of
// its box, which shows only when focused or under the pointer.
constexpr auto RowButtonLook(int32_t box, uint32_t colour) {
  return Join(Place(kFlowStart, kCellTop, box, kCellHeight), TextLook(colour),
              std::array{Attr(toolkit::attr::kButtonWidth, box), TextAlign(0), TextAlign2(1), TextInset()},
              kControlLook, kQuietUntilFocused);
}
constexpr auto kButtonPrompt = RowButtonLook(kButtonBox, kValue);

// A line across the row, drawn in the middle of its cell.
constexpr auto kSeparatorRule =
    Join(Place(kRowInset, kCellTop, kRowEnd - kRowInset, kCellHeight), std::array{TextColour(kRule)});

// The back row of a sub-form: an arrow, then its title path as a quiet button in the accent.
constexpr auto kBackButton = RowButtonLook(kArrowButtonBox, kAccent);
constexpr auto ArrowLook(uint16_t image) {
  return Join(Place(0, kCellTop, kArrowSize, kCellHeight), std::array{Image(image)});
}
constexpr auto kBackArrow = ArrowLook(kBackArrowIcon);
constexpr auto kReferenceArrow = ArrowLook(kRowArrowIcon);

// DRAM value cells: the board's reading, small and in the labels' colour, centred in its cell.
constexpr auto DramCellLook(int32_t width) {
  return Join(Place(0, kCellTop, width, kCellHeight), std::array{FontSize(kSmallSize)});
}
constexpr auto kReferencePrompt = RowButtonLook(kArrowButtonBox, kValue);
constexpr auto kDramPrompt1 = PromptLook(DramPromptBox(1, kDramCellWidth));
constexpr auto kDramPrompt2 = PromptLook(DramPromptBox(2, kDramCellWidth));
constexpr auto kDramPrompt3 = PromptLook(DramPromptBox(3, kDramCellWidth));
constexpr auto kDramPrompt4 = PromptLook(DramPromptBox(4, kDramCellWidth));
constexpr auto kDramVoltagePrompt = PromptLook(DramPromptBox(1, kDramVoltageWidth));
constexpr auto kDramCell = DramCellLook(kDramCellWidth);
constexpr auto kDramVoltageCell = DramCellLook(kDramVoltageWidth);

constexpr StyleList kFormStyles[] = {
    {item_style::kBackRow, kArrowRow},
    {30746, kBackButton},
    {30790, kReferenceArrow},
    {30791, kBackArrow},
    {item_style::kSeparator, kSeparatorRule},
    {kFormPageStyle, kPage},
    {kFormHeaderStyle, kHeader},
    {kFormBodyStyle, kBody},
    {item_style::kRowPanel, kRow},
    {item_style::kSubtitleRow, kRow},
    {kLongTextRowStyle, kWrappingRow},
    {item_style::kReferenceRow, kArrowRow},
    {item_style::kDateTimeRow, kRow},
    {item_style::kPrompt, kPrompt},
    {item_style::kTextPrompt, kPrompt},
    {item_style::kCheckBoxPrompt, kPrompt},
    {item_style::kOneOfPrompt, kPrompt},
    {item_style::kSubtitlePrompt, kSubtitle},
    {item_style::kTextValue, kTextValue},
    {kLongTextValueStyle, kWrappingText},
    // The system information sheet reads as the other forms do.
    {65565, kSubtitle},
    {65566, kPrompt},
    {65567, kTextValue},
    {item_style::kDate, kTextValue},
    {item_style::kTime, kTextValue},
    {item_style::kOneOfSelector, kSelector},
    {item_style::kEditBox, kField},
    {item_style::kPasswordField, kField},
    {item_style::kCheckBox, kCheck},
    {item_style::kButtonPrompt, kButtonPrompt},
    {kReferencePromptStyle, kReferencePrompt},
    // The prompts of DRAM questions, narrowed for one to four channel cells, or for one voltage cell.
    {65555, kDramPrompt1},
    {65556, kDramPrompt2},
    {65557, kDramPrompt3},
    {65558, kDramPrompt4},
    {0x10017, kDramVoltagePrompt},
    {65560, kDramPrompt1},
    {65561, kDramPrompt2},
    {65562, kDramPrompt3},
    {65563, kDramPrompt4},
    {65564, kDramVoltagePrompt},
    {30783, kDramCell},
    {30784, kDramCell},
    {30785, kDramCell},
    {30786, kDramCell},
    {30787, kDramVoltageCell},
    {30788, kDramVoltageCell},
};

}  // namespace

StyleTable FormStyleTable() { return kFormStyles; }

}  // namespace kova::gui::theme
