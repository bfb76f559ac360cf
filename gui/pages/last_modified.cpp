/*
 * Keeps a copy of the variable cache from the entry into setup and compares it with the current
 * cache to list what changed, both as readable lines and as the bytes of a log variable.
 * TakeSetupEntrySnapshot has to run first: without a snapshot BuildChangeLog returns nothing.
 * ShowSaveSummary parks the log bytes in the shared state and shows the lines; its Ok runs
 * SaveAndExit, which stores the settings and then the parked bytes. ShowLastModified goes the
 * other way, from the stored variable through SplitLogLines to a page built from the same layout.
 */
#include "gui/pages/last_modified.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "common/wide_format.h"
#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/save_discard.h"
#include "engine/store/variable_cache.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/page_return.h"
#include "gui/forms/form_pages.h"
#include "gui/forms/setting_text.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/session/graphical_setup.h"
#include "gui/theme/dialog_styles.h"
#include "kova/string_ids.h"
#include "platform/variable.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

// IsLoggedPage compares the GUID of a page's form set with these; a page of another form set is
// left out of the log.
constexpr efi::Guid kLoggedFormSets[] = {
    kBoardFormSet,
    {0xB04535E3, 0x3004, 0x4946, {0x9E, 0xB7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53}},
};
// Forms left out even though their form set is logged. The list is searched from front to back, so
// its order has no meaning.
constexpr uint16_t kNeverLoggedForms[] = {10083, 10005, 10082, 10039, 10025, 10022, 10023, 10024, 10260, 10276, 10276};
constexpr uint16_t kAlwaysLoggedDriverForm = 0x7000;
// The UEFI attribute bits non-volatile (1), boot service access (2) and runtime access (4): the
// log outlives the reset that follows the save.
constexpr uint32_t kLogAttributes = 7;

constexpr efi::StringId kSummaryTitle = 43;
constexpr efi::StringId kSummaryText = 45;
constexpr efi::StringId kViewerTitle = 1109;
constexpr efi::StringId kViewerText = 1110;
constexpr efi::StringId kNoChanges = 1111;

// The numbers serve as layout ids and as style ids, so a node added here also needs its row in
// kStyles to get a place.
enum SummaryNode : uint32_t {
  kRootNode = 40960,
  kDimmingNode = 40961,
  kBandNode = 40962,
  kColumnNode = 40963,
  kTitleNode = 40964,
  kRuleNode = 40965,
  kTextNode = 40966,
  kListNode = 40967,
  kOkNode = 40968,
  kCancelNode = 40969,
};
// No node has this id. BuildListPage gives it to the viewer's Cancel as a style id, so that this
// button can be placed apart from the summary's.
constexpr uint32_t kViewerCancelStyle = 40970;
constexpr uint32_t kChangeList = 0x1001E;

// Shared by both pages: the summary uses it as it stands, the viewer removes the Ok button and
// swaps the title and the text. The buttons hang on the root, not on the column, so their places
// count from the page's corner.
constexpr LayoutRow kSummaryLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kImage, kBandNode},
    {kColumnNode, kRootNode, wc::kPageContainer, kColumnNode},
    {kTitleNode, kColumnNode, wc::kTextLabel, kTitleNode, kSummaryTitle, Kind::kText, item_code::kRunTimeText},
    {kTextNode, kColumnNode, wc::kTextLabel, kTextNode, kSummaryText, Kind::kText, item_code::kRunTimeText},
    {kRuleNode, kColumnNode, wc::kImage, kRuleNode},
    {kListNode, kColumnNode, wc::kListBox, kListNode, 0, Kind::kOption, kChangeList},
    {kOkNode, kRootNode, wc::kPushButton, kOkNode, 56, Kind::kText, item_code::kRunTimeText},
    {kCancelNode, kRootNode, wc::kPushButton, kCancelNode, 57, Kind::kText, item_code::kRunTimeText},
};

constexpr auto kTitleLook = theme::DialogTitle(0, 0, 512);
constexpr auto kTextLook = theme::DialogText(0, 34, 512, 24);
constexpr auto kRuleLook = theme::DialogRule(0, 64, 512);
// The list ends well above the buttons, which stand inside the column.
constexpr auto kListLook = Join(theme::DialogList(0, 76, 512, 240), std::array{FontSize(theme::kSmallSize)});

constexpr auto kStyle2 = theme::DialogBand(229, 410);
// The column begins at y 239, so the list inside it ends at 239 + 76 + 240 = 555, which leaves 39
// free above the buttons at 594.
constexpr auto kStyle3 = Place(256, 239, 512, 360);
constexpr auto kStyle8 = theme::DialogButton(498, 594);
constexpr auto kStyle9 = theme::DialogButton(638, 594);
constexpr auto kStyle10 = theme::DialogButton(638, 594);

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage},
    {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kStyle2},
    {kColumnNode, kStyle3},
    {kTitleNode, kTitleLook},
    {kTextNode, kTextLook},
    {kRuleNode, kRuleLook},
    {kListNode, kListLook},
    {kOkNode, kStyle8},
    {kCancelNode, kStyle9},
    {kViewerCancelStyle, kStyle10},
};

struct LastModifiedState {
  // The cache of every variable as setup was first entered; lives for the boot.
  std::optional<engine::CacheEntries> snapshot;
  // The trees own the descriptors whose handlers close the page. Closing therefore releases the
  // widgets and leaves these pointers set; a new page or FreeLastModifiedPages replaces them.
  std::unique_ptr<ItemNode> summary;
  std::unique_ptr<ItemNode> viewer;
  // Filled when the summary opens and written by SaveAndExit, so the log holds the very changes
  // that the user saw listed. Empty means that there is nothing to write.
  Bytes log;
};
LastModifiedState& State() {
  static LastModifiedState state;
  return state;
}

// The question's bytes now and when setup was entered; nothing for a question outside the snapshot (its variable
// came with a driver after setup was entered).
struct ValuePair {
  Bytes now;
  Bytes entry;
};
// The snapshot must exist, since it is dereferenced without a test; BuildChangeLog returns early
// when there is none. A width of 0, a variable index past the snapshot or a failed cache read
// gives nothing, and the question is then not logged.
std::optional<ValuePair> ValuesOf(const engine::ControlRecord& control, uint16_t width) {
  const engine::CacheEntries& snapshot = *State().snapshot;
  const size_t offset = engine::IfrVarOffset(control);
  if (width == 0 || control.variable_index >= snapshot.size()) return std::nullopt;
  const Bytes& entry = snapshot[control.variable_index];
  // The range must lie wholly inside the entry: 2 bytes at offset 5 of a 6-byte variable reach 7
  // and are refused. An empty entry refuses every question.
  if (offset + width > entry.size()) return std::nullopt;
  const ByteView stored = ByteView(entry).subspan(offset, width);
  ValuePair pair{Bytes(width, 0), Bytes(stored.begin(), stored.end())};
  if (IsError(engine::CacheGetBytes(control.variable_index, offset, pair.now))) return std::nullopt;
  return pair;
}

// The entry and current texts of a question that the log covers; nothing when they are equal or it is not covered.
std::optional<std::pair<std::u16string, std::u16string>> ChangedTexts(const engine::ControlRecord& control) {
  const auto values = ValuesOf(control, engine::ControlValueWidth(control));
  if (!values) return std::nullopt;
  std::optional<std::u16string> entry = SettingValueText(control, values->entry);
  std::optional<std::u16string> now = SettingValueText(control, values->now);
  // Texts are compared, not bytes, so two values that read the same to the user are no change. A
  // value for which SettingValueText gives no text is skipped too.
  if (!entry || !now || *entry == *now) return std::nullopt;
  return std::pair{std::move(*entry), std::move(*now)};
}

// A page passes when it has a live handle and a form id, belongs to a logged form set and is not
// on the list of excluded forms. Pages made by drivers are refused except for the one form id
// named above.
bool IsLoggedPage(const engine::PageRecord& page, const engine::EngineTables& tables) {
  if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle || page.form_id == 0) return false;
  if ((page.flags & engine::PageRecord::kDriverPage) != 0 && page.form_id != kAlwaysLoggedDriverForm) return false;
  const auto sets = tables.form_sets();
  // The index is checked before it is used, because it comes from the page record and not from the
  // table that it points into.
  if (page.form_set_index >= sets.size()) return false;
  if (std::find(std::begin(kLoggedFormSets), std::end(kLoggedFormSets), sets[page.form_set_index].guid) ==
      std::end(kLoggedFormSets)) {
    return false;
  }
  return std::find(std::begin(kNeverLoggedForms), std::end(kNeverLoggedForms), page.form_id) ==
         std::end(kNeverLoggedForms);
}

std::u16string TimeStamp() {
  efi::Time now{};
  const engine::ClockSeams& clock = engine::GetClockSeams();
  // A missing or failing clock still gives a stamp, with zeros in all fields: "[00/00/00
  // 00:00:00]". The log's first string is thus always a stamp, and the changes begin at the
  // second.
  if (clock.get_time == nullptr || IsError(clock.get_time(&now))) now = efi::Time{};
  return Sprintf(u"[%02d/%02d/%02d %02d:%02d:%02d]", now.year, now.month, now.day, now.hour, now.minute, now.second);
}

// Writes each character with its low byte first and then a zero character: "A" becomes 41 00 00
// 00. SplitLogLines reads the same form back.
void AppendString(Bytes& log, std::u16string_view text) {
  for (char16_t c : text) {
    log.push_back(static_cast<uint8_t>(c));
    log.push_back(static_cast<uint8_t>(c >> 8));
  }
  log.push_back(0);
  log.push_back(0);
}

// Each line becomes an option whose value is its own index, so equal lines would still be separate
// rows.
toolkit::ValueRecord LinesRecord(const std::vector<std::u16string>& lines) {
  toolkit::OptionList list;
  for (size_t i = 0; i < lines.size(); ++i) list.options.push_back({lines[i], i});
  return list;
}

std::u16string NoChangesText() {
  return engine::FetchHiiString(engine::kOwnPackageList, kNoChanges)
      .value_or(u"You have not made any changes to the BIOS settings.");
}

// The pages' widgets go; their trees stay until the next opening, since a handler of theirs may be running.
void ReleasePages() {
  LastModifiedState& state = State();
  if (state.summary) ReleaseItemWidget(*state.summary);
  if (state.viewer) ReleaseItemWidget(*state.viewer);
}

// A summary or viewer page whose list shows the lines.
std::unique_ptr<ItemNode> BuildListPage(std::vector<std::u16string> lines, bool summary) {
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kSummaryLayout);
  if (!root) return nullptr;
  root->wants_action = true;
  root->descriptor->behaviour.cancel = [](ItemDescriptor&) {
    ReleasePages();
    ReturnToSetupPage();
    return true;
  };
  ItemNode* list = FindNodeByLayoutId(*root, kListNode);
  list->storage_kind = toolkit::ItemStorageKind::kOptionList;
  // The handler owns the lines: it may be asked for them again as long as the tree lives, long
  // after the caller's vector is gone.
  list->descriptor->behaviour.options = [lines = std::move(lines)](const ItemDescriptor&) {
    return LinesRecord(lines);
  };
  // The list's value is a constant four zero bytes, so row 0 is the current one whenever the value
  // is read. The list is for reading; no choice in it is stored.
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> { return Bytes(4, 0); };
  list->wants_action = true;
  list->descriptor->behaviour.cancel = root->descriptor->behaviour.cancel;
  ItemNode* ok = FindNodeByLayoutId(*root, kOkNode);
  ItemNode* cancel = FindNodeByLayoutId(*root, kCancelNode);
  cancel->wants_action = true;
  cancel->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) {
    ReleasePages();
    ReturnToSetupPage();
  };
  if (summary) {
    ok->wants_action = true;
    ok->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { SaveAndExit(); };
  } else {
    (void)root->Remove(*ok);
    // Style and string ids are changed before ApplyStyleTable runs below, which looks the nodes'
    // styles up by these ids.
    cancel->style_id = kViewerCancelStyle;
    FindNodeByLayoutId(*root, kTitleNode)->descriptor->string_id = kViewerTitle;
    FindNodeByLayoutId(*root, kTextNode)->descriptor->string_id = kViewerText;
  }
  ApplyStyleTable(*root, kStyles);
  return root;
}

}  // namespace

// The first call with a loaded cache copies it whole; later calls leave known values alone, so
// leaving and entering setup again still compares with the first entry. With no cache loaded
// nothing is taken, and a later call can still do it.
void TakeSetupEntrySnapshot() {
  LastModifiedState& state = State();
  const engine::VariableCache& cache = engine::GetVariableCache();
  if (!cache.entries) return;
  if (!state.snapshot) {
    state.snapshot = *cache.entries;
    return;
  }
  // A variable that had no value yet when the snapshot was taken gets the one it has at this entry.
  for (size_t i = 0; i < state.snapshot->size() && i < cache.entries->size(); ++i) {
    if ((*state.snapshot)[i].empty()) (*state.snapshot)[i] = (*cache.entries)[i];
  }
}

void ResetSetupEntrySnapshot() { State().snapshot.reset(); }

// Walks the controls of every logged page and keeps one line for each question whose text differs
// from the snapshot. Without engine tables or a snapshot both parts of the result stay empty,
// which the summary shows as no changes.
ChangeLog BuildChangeLog() {
  ChangeLog result;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr || !State().snapshot) return result;
  for (const engine::PageRecord& page : tables->pages()) {
    if (!IsLoggedPage(page, *tables)) continue;
    for (uint32_t position : page.controls) {
      const engine::ControlRecord* control = ControlAt(position);
      if (control == nullptr || !IsSettingQuestion(*control)) continue;
      const auto texts = ChangedTexts(*control);
      if (!texts) continue;
      const std::u16string prompt = SettingPrompt(*control);
      std::u16string line = Sprintf(u"%s [%s]->[%s]", prompt, texts->first, texts->second);
      // The cut comes before the search for duplicates, so two lines that differ only after
      // character 99 count as one. A question that stands on two pages with the same prompt is
      // listed once for the same reason.
      if (line.size() > kMaxLogLineCharacters) line.resize(kMaxLogLineCharacters);
      if (std::find(result.lines.begin(), result.lines.end(), line) == result.lines.end()) {
        result.lines.push_back(std::move(line));
      }
    }
  }
  // Returning before the time stamp keeps the log empty, and SaveAndExit then leaves the log of
  // the earlier save in its variable.
  if (result.lines.empty()) return result;
  AppendString(result.log, TimeStamp());
  for (const std::u16string& line : result.lines) AppendString(result.log, line);
  return result;
}

// Splits at zero characters: 41 00 00 00 42 00 gives "A" and then "B", although the second lacks
// its terminator. A single odd byte at the end is ignored, and two terminators in a row give an
// empty line.
std::vector<std::u16string> SplitLogLines(ByteView content) {
  std::vector<std::u16string> lines;
  std::u16string line;
  // Another program may have written the variable: every character read lies inside it, and a last string
  // without its terminator still counts.
  for (size_t i = 0; i + 1 < content.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(content[i] | content[i + 1] << 8);
    if (c == 0) {
      lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is cleared before the next line is
      // gathered in it.
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void ShowSaveSummary() {
  LastModifiedState& state = State();
  RememberFocusForReturn();
  if (state.summary) ReleaseItemWidget(*state.summary);
  ChangeLog log = BuildChangeLog();
  // Replaces the bytes of an earlier summary, so a list that was cancelled is never the one
  // written.
  state.log = std::move(log.log);
  std::vector<std::u16string> lines = log.lines.empty() ? std::vector{NoChangesText()} : std::move(log.lines);
  state.summary = BuildListPage(std::move(lines), true);
  if (!state.summary) return;
  ShowPageNode(state.summary.get(), FindNodeByLayoutId(*state.summary, kOkNode)->descriptor.get());
}

void ShowLastModified() {
  LastModifiedState& state = State();
  RememberFocusForReturn();
  if (state.viewer) ReleaseItemWidget(*state.viewer);
  std::vector<std::u16string> lines;
  // The stamp is the first string of the variable and shows as the viewer's first row. A missing
  // variable and an empty one both end in the text for no changes.
  if (auto stored = ReadVariable(u"BiosEventLog", kEventLogGuid)) lines = SplitLogLines(stored->data);
  if (lines.empty()) lines.push_back(NoChangesText());
  state.viewer = BuildListPage(std::move(lines), false);
  if (!state.viewer) return;
  ShowPageNode(state.viewer.get(), nullptr);
}

// Runs as the Ok handler of the summary, so it releases widgets but must not destroy the summary's
// tree. Each way out either returns to the setup page or asks for the reset and stops setup.
void SaveAndExit() {
  LastModifiedState& state = State();
  if (SaveRefusedByForms()) {
    // The forms refused the save: nothing is written, nothing resets, the edits stay.
    state.log.clear();
    ReleasePages();
    ReturnToSetupPage();
    return;
  }
  const VariableWriteTrace trace("save");
  // Ov Mode's part goes into the cache; then the favourites, the front page's layout and every setting.
  const ConfirmationHooks& hooks = GetConfirmationHooks();
  // These run before SaveAllSettings because what they put into the cache has to be there when the
  // cache is written out. A hook that was not set is skipped.
  for (const auto* part : {&hooks.save_ov_mode, &hooks.save_favourites, &hooks.save_front_layout}) {
    if (*part) (*part)();
  }
  if (!engine::SaveAllSettings()) {
    // A setting did not reach its store: a reset now would tell the user that the save was done. The edits stay in
    // the cache, so that the save can be tried again, and the log keeps the last save that was made.
    ReleasePages();
    (void)ShowMessageBoxIdText(strings::kSubmitError, u"", MessageBoxType::kOk, nullptr);
    ReturnToSetupPage();
    return;
  }
  // Last, so that a save cut short by a power failure never leaves a log of changes that were not stored.
  if (!state.log.empty()) {
    (void)WriteVariable(u"BiosEventLog", kEventLogGuid, kLogAttributes, state.log);
    state.log.clear();
  }
  // The flag is set before setup is stopped, so that it is already there for whatever runs once
  // setup has ended.
  GetFrontEnd().reset_requested = true;
  ReleasePages();
  StopSetup();
}

// Destroys the trees with their descriptors and handlers, so it must not be called from one of
// these pages' own handlers; those use ReleasePages.
void FreeLastModifiedPages() {
  LastModifiedState& state = State();
  if (state.summary) ReleaseItemWidget(*state.summary);
  if (state.viewer) ReleaseItemWidget(*state.viewer);
  state.summary.reset();
  state.viewer.reset();
}

}  // namespace kova::gui
