#include "gui/items/item_tree.h"
#include "gui/theme/images.h"
#include "gui/theme/styles.h"

namespace kova::gui::theme {
namespace {

constexpr int32_t kRowWidth = 797;
constexpr int32_t kValueHeight = kRowHeight - 4;

constexpr auto kPage = Place(0, 0, 837, 466);
constexpr auto kBody = Place(20, 10, kRowWidth, 446);
constexpr std::array kRow = {Width(kRowWidth), Height(kRowHeight)};
constexpr auto kPrompt = Join(Place(kRowInset, 0, kPromptWidth, kRowHeight), TextLook(kLabel));
constexpr auto kSubtitle =
    Join(Place(kRowInset, 0, kRowWidth - kRowInset, kRowHeight),
         std::array{TextColour(kAccent), DisabledTextColour(kDisabledText), FontSize(kBodySize)});
constexpr auto kTextValue = Join(Place(kValueX, 0, kValueWidth, kRowHeight), TextLook(kValue));
constexpr auto kValueControl = Join(Place(kValueX, 2, kValueWidth, kValueHeight), TextLook(kValue), kControlLook);
// A one-of's drop-down: the dialog ground, the focused option in the accent, the one under the pointer lighter.
constexpr auto kSelector = Join(
    kValueControl,
    std::array{Attr(toolkit::attr::kListTextColour, kLabel), Attr(toolkit::attr::kListBackground, kDialog),
               Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
               Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
               Attr(toolkit::attr::kListOverBackground, kRaised), Attr(toolkit::attr::kListFitsContent, 1)});
// The switch: its pictures by look (on, then off), nothing drawn behind them.
constexpr auto kCheck =
    Join(Place(kValueX, 2, 52, 26),
         std::array{Attr(549, kSwitchOn), Attr(550, kSwitchOff), Attr(557, kSwitchOnFocused),
                    Attr(558, kSwitchOffFocused), Attr(553, kSwitchOnFocused), Attr(554, kSwitchOffFocused),
                    Attr(551, kSwitchOnDisabled), Attr(552, kSwitchOffDisabled), Attr(toolkit::attr::kLabelStyle, 0)});
constexpr auto kButtonPrompt = Join(Place(kRowInset, 1, kRowWidth - kRowInset, kRowHeight - 2), TextLook(kValue),
                                    std::array{Attr(toolkit::attr::kButtonWidth, kRowWidth - kRowInset), TextAlign(0)},
                                    kControlLook, kQuietUntilFocused);

constexpr auto kSeparatorRule =
    Join(Place(kRowInset, kRowHeight / 2, kRowWidth - 2 * kRowInset, 1), std::array{Image(kRuleImage)});

constexpr StyleList kFormStyles[] = {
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
