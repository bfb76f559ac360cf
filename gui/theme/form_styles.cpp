#include "gui/items/item_tree.h"
#include "gui/theme/images.h"
#include "gui/theme/styles.h"

namespace kova::gui::theme {
namespace {

constexpr int32_t kRowWidth = 797;
constexpr uint32_t kNavigationMode = 353;
constexpr uint32_t kPassEverythingUp = 7;
// A row's cells stand in one line, kCellTop below the row's top: the prompt at the inset, the value at kValueX.
constexpr int32_t kCellTop = 2;
constexpr int32_t kCellHeight = kRowHeight - 2 * kCellTop;
constexpr int32_t kCellGap = kValueX - kRowInset - kPromptWidth;

// A form page hands every move that leaves its rows to the frame (left and right go to the tabs).
constexpr auto kPage = Join(Place(0, 0, 837, 466), std::array{Attr(kNavigationMode, kPassEverythingUp)});
constexpr auto kBody = Join(Place(20, 10, kRowWidth, 446), std::array{Attr(toolkit::attr::kLayoutValue7, kRowGap)});
constexpr std::array kRow = {Width(kRowWidth), Height(kRowHeight), Attr(toolkit::attr::kLayoutValue0 + 2, kRowInset),
                             Attr(toolkit::attr::kLayoutValue0 + 3, kCellTop),
                             Attr(toolkit::attr::kLayoutValue0 + 4, kCellGap)};
constexpr auto kPrompt = Join(Place(kRowInset, kCellTop, kPromptWidth, kCellHeight), TextLook(kLabel));
constexpr auto kSubtitle =
    Join(Place(kRowInset, kCellTop, kRowWidth - kRowInset, kCellHeight),
         std::array{TextColour(kAccent), DisabledTextColour(kDisabledText), FontSize(kBodySize)});
constexpr auto kTextValue = Join(Place(kValueX, kCellTop, kValueWidth, kCellHeight), TextLook(kValue));
constexpr auto kValueControl = Join(Place(kValueX, kCellTop, kValueWidth, kCellHeight), TextLook(kValue), kControlLook);
// A one-of's drop-down: the dialog ground, the focused option in the accent, the one under the pointer lighter.
constexpr auto kSelector = Join(
    kValueControl,
    std::array{Attr(toolkit::attr::kListTextColour, kLabel), Attr(toolkit::attr::kListBackground, kDialog),
               Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
               Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
               Attr(toolkit::attr::kListOverBackground, kRaised), Attr(toolkit::attr::kListFitsContent, 1)});
// The switch: its pictures by look (on, then off), nothing drawn behind them.
constexpr auto kCheck =
    Join(Place(kValueX, kCellTop, 52, kCellHeight),
         std::array{Attr(549, kSwitchOn), Attr(550, kSwitchOff), Attr(557, kSwitchOnFocused),
                    Attr(558, kSwitchOffFocused), Attr(553, kSwitchOnFocused), Attr(554, kSwitchOffFocused),
                    Attr(551, kSwitchOnDisabled), Attr(552, kSwitchOffDisabled), Attr(toolkit::attr::kLabelStyle, 0)});
constexpr auto kButtonPrompt = Join(Place(kRowInset, kCellTop, kRowWidth - kRowInset, kCellHeight), TextLook(kValue),
                                    std::array{Attr(toolkit::attr::kButtonWidth, kRowWidth - kRowInset), TextAlign(0)},
                                    kControlLook, kQuietUntilFocused);

// A line across the row, drawn in the middle of its cell.
constexpr auto kSeparatorRule =
    Join(Place(kRowInset, kCellTop, kRowWidth - 2 * kRowInset, kCellHeight), std::array{TextColour(kRule)});

// The back row of a sub-form: its title path as a quiet button in the accent.
constexpr auto kBackButton = Join(Place(kRowInset, kCellTop, kRowWidth - kRowInset, kCellHeight), TextLook(kAccent),
                                  std::array{Attr(toolkit::attr::kButtonWidth, kRowWidth - kRowInset), TextAlign(0)},
                                  kControlLook, kQuietUntilFocused);

constexpr StyleList kFormStyles[] = {
    {item_style::kBackRow, kRow},
    {30746, kBackButton},
    {item_style::kSeparator, kSeparatorRule},
    {kFormPageStyle, kPage},
    {kFormBodyStyle, kBody},
    {item_style::kRowPanel, kRow},
    {item_style::kSubtitleRow, kRow},
    {item_style::kReferenceRow, kRow},
    {item_style::kDateTimeRow, kRow},
    {item_style::kPrompt, kPrompt},
    {item_style::kTextPrompt, kPrompt},
    {item_style::kCheckBoxPrompt, kPrompt},
    {item_style::kOneOfPrompt, kPrompt},
    {item_style::kSubtitlePrompt, kSubtitle},
    {item_style::kTextValue, kTextValue},
    {item_style::kDate, kTextValue},
    {item_style::kTime, kTextValue},
    {item_style::kOneOfSelector, kSelector},
    {item_style::kEditBox, kValueControl},
    {item_style::kPasswordField, kValueControl},
    {item_style::kCheckBox, kCheck},
    {item_style::kButtonPrompt, kButtonPrompt},
};

}  // namespace

StyleTable FormStyleTable() { return kFormStyles; }

}  // namespace kova::gui::theme
