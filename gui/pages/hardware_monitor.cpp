/*
 * Builds a column of labelled CPU, memory and voltage readings and keeps their texts current. Each
 * value label shows an HII string that Renew overwrites when the board's provider reports a
 * different text. RotateHwMonitorLine renews one reading a call, which spreads the work over many
 * ticks, and RefreshAllHwMonitorValues renews them all at once. The shared MonitorState points
 * into the panel's tree without owning it, so it must be dropped with FreeHardwareMonitor once
 * that tree goes away.
 */
#include "gui/pages/hardware_monitor.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "gui/board/board_info.h"
#include "gui/items/hii_text.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/session/pointer_device.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/styles.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

// Style ids of the column's nodes.
constexpr uint32_t kSectionsStyle = 30754;
constexpr uint32_t kHeadingStyle = 30759;
constexpr uint32_t kRowStyle = 30760;
constexpr uint32_t kWideRowStyle = 30761;
constexpr uint32_t kLabelStyle = 30762;
constexpr uint32_t kWideLabelStyle = 30763;
constexpr uint32_t kValueStyle = 30764;
constexpr uint32_t kWideValueStyle = 30765;
constexpr uint32_t kSeparatorStyle = 30766;
constexpr uint32_t kLineStyle = 30767;

// Label and value are both string ids, but only the value's string is rewritten, and its id is
// also the key by which Renew finds the label to redraw.
struct Reading {
  int32_t info_index;  // of the providers' information texts
  efi::StringId label;
  efi::StringId value;
};

// The order is that of the display, and a board with fewer rows loses them from the end. Every row
// must be repeated in kRotation, because both refresh functions walk that table alone.
constexpr Reading kCpuRows[] = {{2, 208, 209}, {6, 210, 211}, {3, 212, 213}, {5, 214, 215}, {4, 216, 217}};
constexpr Reading kMemoryRows[] = {{9, 219, 220}, {10, 221, 223}, {12, 225, 226}};
constexpr Reading kVoltageRows[] = {{15, 228, 229}, {14, 230, 231}, {13, 232, 233}};
// The order in which the readings are renewed, one a tick.
constexpr Reading kRotation[] = {{2, 208, 209},  {6, 210, 211},  {3, 212, 213},  {5, 214, 215},
                                 {4, 216, 217},  {9, 219, 220},  {10, 221, 223}, {12, 225, 226},
                                 {15, 228, 229}, {14, 230, 231}, {13, 232, 233}};
constexpr efi::StringId kCpuHeading = 207;
constexpr efi::StringId kMemoryHeading = 218;
constexpr efi::StringId kVoltageHeading = 227;

using namespace theme;  // the table reads as the column it makes

// Two rows of 78 leave 6 of the 162, the same 6 that a line sets as its layout value.
constexpr int32_t kColumnWidth = 162;
constexpr int32_t kRowWidth = 78;
// Holds the label, 17 high from 0, and the value, 19 high from 18, which ends at 37.
constexpr int32_t kRowHeight = 38;
constexpr auto kSections = Join(Place(8, 40, kColumnWidth, 556), std::array{Attr(toolkit::attr::kLayoutValue0, 6)});
constexpr auto kHeading = Join(Place(0, 0, kColumnWidth, 18), std::array{TextColour(kAccent), FontSize(kSmallSize)});
constexpr auto kLine = Join(Place(0, 0, kColumnWidth, kRowHeight), std::array{Attr(toolkit::attr::kLayoutValue0, 6)});
constexpr auto kRow = Place(0, 0, kRowWidth, kRowHeight);
constexpr auto kWideRow = Place(0, 0, 2 * kRowWidth, kRowHeight);
constexpr auto kLabelLook = Join(Place(0, 0, kRowWidth, 17), std::array{TextColour(theme::kLabel), FontSize(12)});
constexpr auto kWideLabelLook =
    Join(Place(0, 0, 2 * kRowWidth, 17), std::array{TextColour(theme::kLabel), FontSize(12)});
constexpr auto kValueLook = Join(Place(0, 18, kRowWidth, 19), std::array{TextColour(kValue), FontSize(kSmallSize)});
constexpr auto kWideValueLook =
    Join(Place(0, 18, 2 * kRowWidth, 19), std::array{TextColour(kValue), FontSize(kSmallSize)});
constexpr auto kSeparator = Join(Place(0, 0, kColumnWidth, 1), std::array{Image(kRuleImage)});

constexpr StyleList kStyles[] = {
    {kSectionsStyle, kSections},
    {kHeadingStyle, kHeading},
    {kLineStyle, kLine},
    {kRowStyle, kRow},
    {kWideRowStyle, kWideRow},
    {kLabelStyle, kLabelLook},
    {kWideLabelStyle, kWideLabelLook},
    {kValueStyle, kValueLook},
    {kWideValueStyle, kWideValueLook},
    {kSeparatorStyle, kSeparator},
};

struct MonitorState {
  ItemNode* sections = nullptr;
  // The value label of each reading, by the reading's value string, and the text last set into that string.
  struct Value {
    efi::StringId id;
    ItemNode* node;
    std::u16string text;
  };
  std::vector<Value> values;
  // Index into kRotation. It may equal the table's size between two ticks, which tells the next
  // one that a round is complete.
  size_t next = 0;
};
MonitorState& State() {
  static MonitorState state;
  return state;
}

std::unique_ptr<ItemNode> Label(uint32_t style, efi::StringId string, uint32_t type_code) {
  auto node = MakeNode(wc::kTextLabel, style);
  node->value_kind = Kind::kText;
  ItemDescriptor& d = node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, type_code));
  d.string_id = string;
  d.behaviour.never_focusable = true;
  return node;
}

void AppendSection(ItemNode& sections, efi::StringId heading, std::span<const Reading> rows) {
  sections.Append(Label(kHeadingStyle, heading, item_code::kFixedText));
  // Takes the rows in pairs. Five rows make two lines of two and one wide row; a single row is
  // wide at once.
  for (size_t i = 0; i < rows.size(); i += 2) {
    ItemNode& line = sections.Append(MakeNode(wc::kHorizontalList, kLineStyle));
    for (size_t j = i; j < rows.size() && j < i + 2; ++j) {
      // The last row of an odd section takes the whole line.
      const bool wide = rows.size() % 2 == 1 && j == rows.size() - 1;
      ItemNode& row = line.Append(MakeNode(wc::kPageContainer, wide ? kWideRowStyle : kRowStyle));
      row.Append(Label(wide ? kWideLabelStyle : kLabelStyle, rows[j].label, item_code::kFixedText));
      ItemNode& value = row.Append(Label(wide ? kWideValueStyle : kValueStyle, rows[j].value, item_code::kRunTimeText));
      // The node's address stays good because the tree holds its nodes by unique_ptr. The empty
      // text makes the first non-empty reading count as a change.
      State().values.push_back({rows[j].value, &value, {}});
    }
  }
}

void Renew(const Reading& reading) {
  std::optional<std::u16string> text;
  uint64_t raw = 0;
  GetBoardInfoProvider().get_board_info_text(reading.info_index, text, raw);
  // No text from the provider leaves the last one on display.
  if (!text) return;
  for (auto& value : State().values) {
    // A reading that this board does not show has no entry and falls through the loop. An
    // unchanged text is skipped to save a redraw.
    if (value.id != reading.value || value.text == *text) continue;
    // The remembered text is updated only after the string was set, so a failed write is tried
    // again on the reading's next turn.
    if (IsError(SetHiiStringF(engine::kOwnPackageList, value.id, u"%s", *text))) continue;
    value.text = *text;
    value.node->Raise(dirty::kText);
    if (value.node->HasWidget()) ApplyItemDirtyLevel(*value.node);
  }
}

}  // namespace

void BuildHardwareMonitorPanel(ItemNode& panel) {
  MonitorState& state = State();
  // AppendSection only adds to the values, so without this reset the pointers of an earlier panel
  // would remain among them.
  state = MonitorState{};
  const BoardInfoProvider& provider = GetBoardInfoProvider();
  // The provider's count is capped at the table's size, since first() must not go past the end. A
  // count of 3 shows the readings 2, 6 and 3; a count of 0 leaves out the section and its heading.
  const auto cpu = std::span(kCpuRows).first(std::min<size_t>(provider.cpu_row_count, std::size(kCpuRows)));
  const auto memory = std::span(kMemoryRows).first(std::min<size_t>(provider.memory_row_count, std::size(kMemoryRows)));
  const auto voltage =
      std::span(kVoltageRows).first(std::min<size_t>(provider.voltage_row_count, std::size(kVoltageRows)));
  ItemNode& sections = panel.Append(MakeNode(wc::kVerticalList, kSectionsStyle));
  state.sections = &sections;
  if (!cpu.empty()) AppendSection(sections, kCpuHeading, cpu);
  if (!memory.empty()) {
    if (!cpu.empty()) sections.Append(MakeNode(wc::kImage, kSeparatorStyle));
    AppendSection(sections, kMemoryHeading, memory);
  }
  if (!voltage.empty()) {
    // A separator goes only between sections: with neither CPU nor memory rows, the voltages start
    // the column without one.
    if (!cpu.empty() || !memory.empty()) sections.Append(MakeNode(wc::kImage, kSeparatorStyle));
    AppendSection(sections, kVoltageHeading, voltage);
  }
  ApplyStyleTable(sections, kStyles);
}

void RotateHwMonitorLine() {
  MonitorState& state = State();
  // A tick that is skipped because the pointer service is busy does not advance the rotation, so
  // no reading loses its turn.
  if (state.sections == nullptr || PointerServiceBusy()) return;
  // Calls 1 to 11 renew the eleven readings; call 12 first redraws the whole column, then starts
  // again with the first reading.
  if (state.next >= std::size(kRotation)) {
    state.sections->Raise(dirty::kFull);
    if (state.sections->HasWidget()) ApplyItemDirtyLevel(*state.sections);
    state.next = 0;
  }
  Renew(kRotation[state.next++]);
}

// Leaves the position of the rotation alone. Without a panel there are no value entries, so no
// string is written.
void RefreshAllHwMonitorValues() {
  for (const Reading& reading : kRotation) Renew(reading);
}

// Forgets the pointers but frees no node. Later ticks return early because sections is null again.
void FreeHardwareMonitor() { State() = MonitorState{}; }

}  // namespace kova::gui
