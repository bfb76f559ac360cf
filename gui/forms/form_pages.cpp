#include "gui/forms/form_pages.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "gui/board/board_info.h"
#include "gui/forms/dynamic_rows.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/session/pointer_device.h"
#include "gui/theme/styles.h"
#include "post/flow/post_state.h"
#include "toolkit/controls/option_selector.h"

namespace kova::gui {
namespace {

using toolkit::ItemStorageKind;
using toolkit::WidgetValueKind;
namespace ct = engine::control_type;
namespace wc = widget_class;

constexpr uint16_t kReference = 1;
constexpr uint16_t kLabel = 2;
constexpr uint16_t kSubtitle = 8;
constexpr uint16_t kAction = 27;
constexpr uint16_t kInconsistentIf = 9;
constexpr uint16_t kNoSubmitIf = 22;
constexpr uint16_t kRule = 29;

uint8_t OpcodeOf(const engine::ControlRecord& control) { return control.question != nullptr ? control.question[0] : 0; }

// Forms with a meaning of their own in the board's form set.
constexpr uint16_t kHiddenQuestionsForm = 10005;
constexpr uint16_t kTuningForm = 10009;
constexpr uint16_t kDramTimingForm = 10411;
constexpr uint16_t kSystemInfoForm = 10083;
constexpr uint16_t kMonitorForm = 10013;
constexpr uint32_t kBackButtonStyle = 30746;
constexpr uint32_t kBackArrowStyle = 30791;
constexpr uint32_t kReferenceArrowStyle = 30790;
constexpr uint32_t kBodyLayoutId = 28700;

// A form set whose form 1 is shown only when a boot flow opened setup on a page of its own.
constexpr efi::Guid kStartFormSet = {0x80E1202E, 0x2697, 0x4264, {0x9C, 0xC9, 0x80, 0x76, 0x2C, 0x3E, 0x58, 0x63}};
constexpr uint16_t kStartForm = 1;

// The DRAM value cells beside a memory question: their looks by column, and how often they read the board again.
constexpr uint32_t kDramCellStyle = 30783;
constexpr uint32_t kDramSingleCellStyle = 30787;
constexpr uint32_t kDramVoltageCellStyle = 30788;
constexpr uint8_t kDramCellTicks = 3;
constexpr uint8_t kDramVoltageColumn = 0xFF;
// About what a value cell holds on one line.
constexpr size_t kOneLineCharacters = 36;

// The page of the board's menu root, whose children are the top forms.
uint16_t MenuRootPage() {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return 0;
  for (const engine::PageRecord& page : tables->pages()) {
    if (page.form_id == kMenuRootForm && page.hii_handle != 0 && InBoardFormSet(page)) return page.page_id;
  }
  return 0;
}

}  // namespace

bool InBoardFormSet(const engine::PageRecord& page) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return false;
  const auto sets = tables->form_sets();
  return page.form_set_index < sets.size() && sets[page.form_set_index].guid == kBoardFormSet;
}

std::vector<const engine::PageRecord*> BoardTopForms(uint16_t& menu_root_page) {
  menu_root_page = 0;
  std::vector<const engine::PageRecord*> forms;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return forms;
  for (const engine::PageRecord& page : tables->pages()) {
    if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle || !InBoardFormSet(page)) continue;
    if (page.form_id == kMenuRootForm) {
      menu_root_page = page.page_id;
      continue;
    }
    if (menu_root_page == 0 || (page.flags & engine::PageRecord::kNotATab) != 0) continue;
    if (page.parent_page_id != 0 && page.parent_page_id != menu_root_page) continue;
    forms.push_back(&page);
  }
  return forms;
}

namespace {

std::unique_ptr<ItemDescriptor> EngineDescriptor(uint32_t code, const engine::ControlRecord* control) {
  auto d = std::make_unique<ItemDescriptor>(ItemKind::kEngine, code);
  d->control = control;
  return d;
}

// The board's monitor readings are interactive one-ofs whose driver answers with the current reading.
bool IsMonitorReading(const engine::ControlRecord& control) {
  if (control.control_type != ct::kSelection || (control.flags & engine::ControlRecord::kInteractive) == 0) {
    return false;
  }
  const auto page = engine::PageRecordAt(control.page_id);
  return page && (*page)->form_id == kMonitorForm && InBoardFormSet(**page);
}

// Seconds between re-reads of a value cell: never 0 for a question that has an interval; a monitor reading without
// one is read every third second.
uint8_t RefreshCountdown(const engine::ControlRecord& control) {
  constexpr uint8_t kMonitorTicks = 3;
  const uint32_t interval = (control.flags & engine::ControlRecord::kRefreshMask) >> 8;
  if (interval == 0) return IsMonitorReading(control) ? kMonitorTicks : 0;
  uint32_t ticks = interval / 10;
  if (control.control_type == ct::kDate || control.control_type == ct::kTime) ticks = interval / 5;
  if (control.control_type == kAction) ticks = interval;
  return static_cast<uint8_t>(std::clamp<uint32_t>(ticks, 1, 255));
}

bool IsRowQuestion(const engine::ControlRecord& control) {
  if (control.control_type == kInconsistentIf || control.control_type == kNoSubmitIf || control.control_type == kRule) {
    return false;
  }
  return control.question != nullptr;
}

bool IsSeparatorText(const engine::ControlRecord& control) {
  if (OpcodeOf(control) != engine::ifr::kText) return false;
  uint16_t prompt = 0;
  std::memcpy(&prompt, control.question + engine::ifr::kPromptField, sizeof prompt);
  const auto text =
      engine::FetchHiiString(reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle)), prompt);
  return text && *text == u":--:";
}

uint16_t PromptIdOf(const engine::ControlRecord& control) {
  if (control.prompt_string_id != 0) return control.prompt_string_id;
  return control.question != nullptr ? engine::IfrPromptToken(control.question) : 0;
}

std::unique_ptr<ItemNode> ArrowImage(uint32_t style_id, const engine::ControlRecord* control) {
  auto arrow = MakeNode(wc::kImage, style_id);
  arrow->SetDescriptor(EngineDescriptor(item_code::kArrowImage, control));
  return arrow;
}

// The text of a DRAM cell: the board's reading for its column in the labels' colour (a reading, not a setting), or
// a blank when the channel holds nothing (an empty text would leave the last reading standing).
Bytes DramCellText(uint16_t prompt, uint8_t column) {
  std::u16string text;
  GetBoardInfoProvider().get_dram_item_text(prompt, column, text);
  if (text.empty()) return TextBytes(u" ");
  return TextBytes(std::u16string(kLabelColour) + text);
}

std::unique_ptr<ItemNode> DramCell(uint32_t style_id, uint16_t prompt, uint16_t form_id, uint8_t column) {
  auto cell = MakeNode(wc::kLabeledImage, style_id);
  cell->value_kind = WidgetValueKind::kOptionText;
  ItemDescriptor& d = cell->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kDramCell));
  d.string_id = prompt;
  d.form_id = form_id;
  d.refresh_countdown = kDramCellTicks;
  d.refresh_reload = kDramCellTicks;
  d.behaviour.text = [prompt, column](const ItemDescriptor&) -> std::optional<Bytes> {
    return DramCellText(prompt, column);
  };
  return cell;
}

// The memory forms show the board's current DRAM values beside each timing and voltage: a cell for each channel,
// or one for a voltage, between the prompt and the value.
void AddDramCells(ItemNode& row, const engine::ControlRecord& control, uint16_t form_id) {
  if (control.control_type != ct::kSelection && control.control_type != ct::kString) return;
  const uint16_t prompt = PromptIdOf(control);
  uint8_t channels = 0;
  if (prompt == 0 || !GetBoardInfoProvider().get_dram_timing_value(prompt, channels)) return;
  auto at = std::find_if(row.children.begin(), row.children.end(), [](const std::unique_ptr<ItemNode>& n) {
    return n->descriptor && n->descriptor->type_code == item_code::kPromptCell;
  });
  if (at == row.children.end()) return;
  SetDramPromptStyle(**at, channels);
  ++at;
  std::vector<std::unique_ptr<ItemNode>> cells;
  if (channels > 3) {
    const uint32_t style = channels == kDramVoltageColumn ? kDramVoltageCellStyle : kDramSingleCellStyle;
    cells.push_back(DramCell(style, prompt, form_id, channels));
  } else {
    for (uint8_t k = 0; k <= channels; ++k) cells.push_back(DramCell(kDramCellStyle + k, prompt, form_id, k));
  }
  for (auto& cell : cells) {
    cell->parent = &row;
    at = std::next(row.children.insert(at, std::move(cell)));
  }
}

// The board's system information sheet: its headings, its texts' prompts and their values have style ids of their
// own, so that the theme can set the sheet apart.
void SetInfoSheetStyle(ItemNode& row) {
  for (auto& cell : row.children) {
    if (cell->style_id == item_style::kSubtitlePrompt) cell->style_id = item_style::kInfoHeading;
    if (cell->style_id == item_style::kTextPrompt) cell->style_id = item_style::kInfoPrompt;
    if (cell->style_id == item_style::kTextValue) cell->style_id = item_style::kInfoValue;
  }
}

}  // namespace

void SetDramPromptStyle(ItemNode& prompt, uint8_t channels) {
  if (prompt.style_id == item_style::kOneOfPrompt) {
    prompt.style_id = channels <= 3 ? item_style::kDramOneOfPrompt + channels : item_style::kDramOneOfPromptWide;
  } else if (prompt.style_id == item_style::kPrompt) {
    prompt.style_id = channels <= 3 ? item_style::kDramPrompt + channels : item_style::kDramPromptWide;
  }
}

namespace {

using Kind = WidgetValueKind;
using Storage = ItemStorageKind;

// What shows a control's value: the kinds of its value and of its constraint record, the widget class and its style,
// whether it reports actions, and whether the node is marked for a full update.
struct ValueCellKind {
  uint32_t control_type;
  Kind value_kind;
  Storage storage_kind;
  uint32_t class_id;
  uint32_t style_id;
  bool wants_action = false;
  bool full_update = false;
};

constexpr bool kActs = true;
constexpr bool kFullUpdate = true;

// Dates and times show as text: they come as one record, which the popup's label reads by its value kind. A numeric
// question's kinds follow its width and sign (SetNumericKinds).
constexpr ValueCellKind kValueCells[] = {
    {kReference, Kind::kText, Storage::kTextLength, wc::kTextLabel, item_style::kButtonPrompt, kActs},
    {kAction, Kind::kText, Storage::kTextLength, wc::kTextLabel, item_style::kButtonPrompt, kActs},
    {kLabel, Kind::kText, Storage::kTextLength, wc::kTextLabel, item_style::kPrompt},
    {ct::kText, Kind::kText, Storage::kNone, wc::kTextLabel, item_style::kTextValue},
    {ct::kDate, Kind::kDate, Storage::kNone, wc::kDatePopup, item_style::kDate},
    {ct::kTime, Kind::kTime, Storage::kNone, wc::kTimePopup, item_style::kTime},
    {ct::kSelection, Kind::kOption, Storage::kOptionList, wc::kOptionSelector, item_style::kOneOfSelector, kActs,
     kFullUpdate},
    {ct::kCheckbox, Kind::kBoolean, Storage::kNone, wc::kCheckBox, item_style::kCheckBox, kActs, kFullUpdate},
    {ct::kNumeric, Kind::kNone, Storage::kNone, wc::kEditBox, item_style::kEditBox, kActs},
    {ct::kPassword, Kind::kPassword, Storage::kTextLength, wc::kEditBox, item_style::kPasswordField, kActs},
    {ct::kString, Kind::kText, Storage::kTextLength, wc::kEditBox, item_style::kEditBox, kActs},
};

// A numeric question's value is as wide as its storage; one of another width has no value kind.
void SetNumericKinds(ItemNode& node, const engine::ControlRecord& control) {
  static constexpr Kind kUnsigned[] = {Kind::kU8, Kind::kU16, Kind::kU32, Kind::kU64};
  static constexpr Kind kSigned[] = {Kind::kI8, Kind::kI16, Kind::kI32, Kind::kI64};
  // Unsigned and hexadecimal questions take the records 208-211, signed decimal ones 204-207.
  static constexpr Storage kUnsignedRange[] = {Storage::kRangeI8, Storage::kRangeI16, Storage::kRangeI32,
                                               Storage::kRangeI64};
  static constexpr Storage kSignedRange[] = {Storage::kRangeU8, Storage::kRangeU16, Storage::kRangeU32,
                                             Storage::kRangeU64};
  const uint16_t width = engine::IfrStorageWidth(control.question);
  const int index = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : width == 8 ? 3 : -1;
  if (index < 0) return;
  const bool is_signed =
      OpcodeOf(control) == engine::ifr::kNumeric && (control.question[engine::ifr::kQuestionHeaderEnd] & 0x30) == 0;
  node.value_kind = is_signed ? kSigned[index] : kUnsigned[index];
  node.storage_kind = is_signed ? kSignedRange[index] : kUnsignedRange[index];
}

}  // namespace

void MapControlToItemStyle(ItemNode& node, const engine::ControlRecord& control) {
  node.wants_action = false;
  const auto* cell = std::find_if(std::begin(kValueCells), std::end(kValueCells),
                                  [&](const ValueCellKind& kind) { return kind.control_type == control.control_type; });
  if (cell == std::end(kValueCells)) return;
  node.value_kind = cell->value_kind;
  node.storage_kind = cell->storage_kind;
  node.class_id = cell->class_id;
  node.style_id = cell->style_id;
  node.wants_action = cell->wants_action;
  if (cell->full_update) node.dirty = dirty::kFull;
  if (control.control_type == ct::kSelection && node.descriptor) BuildOneOfOptionVector(*node.descriptor);
  if (control.control_type == ct::kNumeric) SetNumericKinds(node, control);
}

ItemNode& BuildControlRow(ItemNode& parent, const engine::ControlRecord& control) {
  const bool subtitle = OpcodeOf(control) == engine::ifr::kSubtitle || control.control_type == kSubtitle;
  const bool separator = control.control_type == ct::kText && IsSeparatorText(control);
  const bool date_or_time = control.control_type == ct::kDate || control.control_type == ct::kTime;
  auto row = MakeNode(wc::kPanel, subtitle || control.control_type == ct::kText ? item_style::kSubtitleRow
                                  : control.control_type == kReference          ? item_style::kReferenceRow
                                  : date_or_time                                ? item_style::kDateTimeRow
                                                                                : item_style::kRowPanel);
  ItemDescriptor& rd = row->SetDescriptor(EngineDescriptor(item_code::kRow, &control));
  rd.row_callback = [](ItemDescriptor& self, bool leaving) {
    if (!leaving) RememberFocusedRow(self);
  };
  row->wants_action = true;

  auto prompt = MakeNode(wc::kTextLabel, item_style::kPrompt);
  prompt->SetDescriptor(EngineDescriptor(item_code::kPromptCell, &control));
  prompt->value_kind = WidgetValueKind::kText;
  prompt->storage_kind = ItemStorageKind::kTextLength;
  if (control.control_type == kReference) {
    prompt->class_id = wc::kPushButton;
    prompt->style_id = theme::kReferencePromptStyle;
    prompt->wants_action = true;
  } else if (subtitle) {
    prompt->style_id = item_style::kSubtitlePrompt;
  } else if (separator) {
    // A text of ":--:" stands for a rule between groups of rows.
    prompt->class_id = wc::kSeparatorLine;
    prompt->style_id = item_style::kSeparator;
    prompt->value_kind = WidgetValueKind::kNone;
    prompt->storage_kind = ItemStorageKind::kNone;
  } else if (control.control_type == ct::kText) {
    prompt->style_id = item_style::kTextPrompt;
  } else if (control.control_type == ct::kCheckbox) {
    prompt->style_id = item_style::kCheckBoxPrompt;
  } else if (control.control_type == ct::kSelection) {
    prompt->style_id = item_style::kOneOfPrompt;
  } else if (control.control_type == kAction || control.control_type == ct::kPassword) {
    prompt->class_id = wc::kPushButton;
    prompt->style_id = item_style::kButtonPrompt;
    prompt->wants_action = true;
  }
  row->Append(std::move(prompt));

  if (!subtitle && !separator && control.control_type != kReference && control.control_type != kAction &&
      control.control_type != ct::kPassword && control.control_type != kLabel) {
    auto value = MakeNode(0, 0);
    ItemDescriptor& vd = value->SetDescriptor(EngineDescriptor(item_code::kValueCell, &control));
    MapControlToItemStyle(*value, control);
    vd.refresh_countdown = RefreshCountdown(control);
    // A text statement's second text that takes more than a line lets its row grow with it.
    if (control.control_type == ct::kText && value->class_id != 0) {
      const auto text = BuildItemStrings(vd);
      if (text && text->size() / sizeof(char16_t) > kOneLineCharacters) {
        value->style_id = theme::kLongTextValueStyle;
        row->style_id = theme::kLongTextRowStyle;
      }
    }
    if (value->class_id != 0) row->Append(std::move(value));
  }
  // A reference ends in an arrow that says it opens a form.
  if (control.control_type == kReference) row->Append(ArrowImage(kReferenceArrowStyle, &control));
  return parent.Append(std::move(row));
}

const engine::ControlRecord* ControlAt(uint32_t position) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr || tables->controls() == nullptr) return nullptr;
  const auto& controls = *tables->controls();
  if (position >= controls.size()) return nullptr;
  return &controls[position];
}

bool GetsFormPage(const engine::PageRecord& page) {
  if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle) return false;
  // The board's hidden questions and its menu root have no page of their own.
  if (InBoardFormSet(page) && (page.form_id == kHiddenQuestionsForm || page.form_id == kMenuRootForm)) return false;
  if (page.form_id != kStartForm || post::GetPostFlow().setup_start_page != 0) return true;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return true;
  const auto sets = tables->form_sets();
  return page.form_set_index >= sets.size() || sets[page.form_set_index].guid != kStartFormSet;
}

std::unique_ptr<ItemNode> BuildFormPage(uint16_t page_id) {
  auto record = engine::PageRecordAt(page_id);
  if (!record || !GetsFormPage(**record)) return nullptr;
  const engine::PageRecord& page = **record;
  const bool memory_form = InBoardFormSet(page) && (page.form_id == kTuningForm || page.form_id == kDramTimingForm);
  const bool info_form = InBoardFormSet(page) && page.form_id == kSystemInfoForm;
  auto node = MakeNode(wc::kPageContainer, theme::kFormPageStyle);
  ItemDescriptor& pd = node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kEngine, item_code::kFormPage));
  pd.page_id = page.page_id;
  pd.form_id = page.form_id;
  auto body = MakeNode(wc::kVerticalList, theme::kFormBodyStyle);
  body->layout_id = kBodyLayoutId;
  ItemDescriptor& bd = body->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kEngine, item_code::kPageBody));
  bd.page_id = page.page_id;
  bd.form_id = page.form_id;
  if (page.parent_page_id != 0 && page.parent_page_id != MenuRootPage()) AddBackRow(*body, page);
  for (uint32_t position : page.controls) {
    const engine::ControlRecord* control = ControlAt(position);
    if (control == nullptr || !IsRowQuestion(*control)) continue;
    if (IsDynamicControl(*control)) {
      ExpandDynamicControl(*body, *control);
    } else {
      ItemNode& row = BuildControlRow(*body, *control);
      if (memory_form) AddDramCells(row, *control, page.form_id);
      if (info_form) SetInfoSheetStyle(row);
    }
  }
  node->Append(std::move(body));
  // The header band over the page's top edge; the body stays the page's first child.
  auto header = MakeNode(wc::kImage, theme::kFormHeaderStyle);
  header->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kArrowImage));
  node->Append(std::move(header));
  return node;
}

void AddBackRow(ItemNode& body, const engine::PageRecord& page) {
  auto row = MakeNode(wc::kPanel, item_style::kBackRow);
  row->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kRow));
  row->Append(ArrowImage(kBackArrowStyle, nullptr));
  auto button = MakeNode(wc::kPushButton, kBackButtonStyle);
  button->value_kind = WidgetValueKind::kText;
  button->wants_action = true;
  ItemDescriptor& d =
      button->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kBackButton));
  d.page_id = page.page_id;
  d.form_id = page.form_id;
  d.behaviour.text = [](const ItemDescriptor& self) -> std::optional<Bytes> {
    auto path = BuildPageTitlePath(self.page_id);
    if (!path) return std::nullopt;
    return TextBytes(*path);
  };
  d.behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { (void)GoToParentForm(); };
  row->Append(std::move(button));
  body.Append(std::move(row));
}

std::optional<std::u16string> BuildPageTitlePath(uint16_t page_id) {
  std::vector<uint16_t> chain;
  // The parents up to a top form, stopping on a page met before.
  for (uint16_t at = page_id; at != 0 && at != 1 && at != MenuRootPage();) {
    if (std::find(chain.begin(), chain.end(), at) != chain.end()) break;
    auto record = engine::PageRecordAt(at);
    if (!record) break;
    chain.push_back(at);
    at = (*record)->parent_page_id;
  }
  if (chain.empty()) return std::nullopt;
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto record = engine::PageRecordAt(*it);
    const auto title = engine::FetchHiiString(
        reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>((*record)->hii_handle)), (*record)->title_string_id);
    if (!path.empty()) path += u"\\";
    path += title.value_or(u"");
  }
  return path;
}

std::optional<uint16_t> FindFormByIdAndGuid(uint16_t form_id, const efi::Guid& form_set) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return std::nullopt;
  const auto pages = tables->pages();
  const auto sets = tables->form_sets();
  for (const engine::PageRecord& page : pages) {
    if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle || page.form_id != form_id) continue;
    if (page.form_set_index < sets.size() && sets[page.form_set_index].guid == form_set) return page.page_id;
  }
  return std::nullopt;
}

std::optional<uint16_t> FindFormById(uint16_t form_id) { return FindFormByIdAndGuid(form_id, kBoardFormSet); }

bool TickRefreshItems(ItemNode& node) {
  bool changed = false;
  // While a page slides or a drop-down is open, DRAM cells and choices wait for their next countdown.
  const bool idle = toolkit::GetPageAnimationIdle();
  if (ItemDescriptor* d = node.descriptor.get(); d != nullptr && d->type_code == item_code::kDramCell) {
    if (d->refresh_countdown != 0 && --d->refresh_countdown == 0) {
      d->refresh_countdown = d->refresh_reload;
      if (auto text = idle ? BuildItemStrings(*d) : std::nullopt; text && *text != d->text) {
        d->text = std::move(*text);
        node.Raise(dirty::kText);
        changed = true;
      }
    }
  } else if (d != nullptr && d->refresh_countdown != 0 && d->control) {
    if (--d->refresh_countdown == 0) {
      const engine::ControlRecord& control = *d->control;
      d->refresh_countdown = d->refresh_reload != 0 ? d->refresh_reload : RefreshCountdown(control);
      const uint16_t type = control.control_type;
      // Set when the question's driver was asked again: it may have reworded the prompts of the row as well.
      bool with_prompts = false;
      // A choice, a check box or a text re-read now would reset the widget that the user is working in.
      const bool held = !idle && (type == ct::kSelection || type == ct::kCheckbox || type == ct::kString);
      bool re_read = false;
      if (IsMonitorReading(control) && (control.flags & engine::ControlRecord::kRefreshMask) == 0) {
        // A monitor reading is its driver's answer, and asking again may reword the row's prompts as well; none is
        // asked while the pointer service is busy.
        if (!held && !PointerServiceBusy()) {
          engine::SaveControlOldValue(&control);
          (void)engine::RunInteractiveControlCallback(control, control.question_id,
                                                      engine::EngineCallbackAction::kChanging);
          re_read = true;
          with_prompts = true;
        }
      } else if (!held) {
        re_read = type == ct::kDate || type == ct::kTime || !IsError(engine::RefreshControlValue(control));
      }
      if (re_read) {
        changed = true;
        ItemNode* row = node.parent;
        const ItemNode* frame = AdvancedFrameRoot();
        if (idle && with_prompts && frame != nullptr && GetFrontEnd().setup_page == frame) {
          if (row != nullptr) RefreshRowItems(*row, true);
          // The driver may have changed the choices themselves: the selector takes its options again.
          if (node.style_id == item_style::kOneOfSelector) MarkOptionItemsDirty(node);
        } else if (row != nullptr) {
          RefreshRowItems(*row, with_prompts);
        }
      }
    }
  }
  for (auto& child : node.children) changed |= TickRefreshItems(*child);
  return changed;
}

}  // namespace kova::gui
