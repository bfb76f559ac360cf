#include "gui/pages/language_popup.h"

#include <memory>
#include <optional>

#include "engine/hii/language_table.h"
#include "engine/hii/languages.h"
#include "engine/store/variable_cache.h"
#include "gui/dialogs/page_return.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/theme/dialog_styles.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
namespace vi = engine::variable_index;
using Kind = toolkit::WidgetValueKind;

enum LanguageNode : uint32_t { kRootNode = 28760, kListNode = 28761 };
constexpr uint32_t kLanguageList = 0x1002A;
constexpr int32_t kWidth = 250;
constexpr int32_t kHeight = 300;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kListNode, kRootNode, wc::kListBox, kListNode, 0, Kind::kOption, kLanguageList},
};

struct LanguageState {
  std::unique_ptr<ItemNode> popup;
  // The language record (the cached code) when setup was first entered, and as last kept by a save.
  std::optional<Bytes> start;
  std::optional<Bytes> kept;
};
LanguageState& State() {
  static LanguageState state;
  return state;
}

std::optional<Bytes> CurrentRecord() { return engine::CacheCopyBuffer(vi::kLanguage); }

uint16_t CurrentPosition() {
  uint8_t position[2] = {};
  (void)engine::CacheGetBytes(vi::kLanguage, 0, MutableByteView(position, 2));
  return static_cast<uint16_t>(position[0] | position[1] << 8);
}

// The position of a record's code in the language table.
std::optional<uint16_t> PositionOf(const Bytes& record) {
  const std::string code(reinterpret_cast<const char*>(record.data()),
                         strnlen(reinterpret_cast<const char*>(record.data()), record.size()));
  const auto& languages = engine::GetLanguageTable();
  for (size_t i = 0; i < languages.size(); ++i) {
    if (engine::SameLanguageCode(languages[i].code, code)) return static_cast<uint16_t>(i);
  }
  return std::nullopt;
}

// Shows a record's language and writes it to its store. A discard may have put the record back in the cache
// already, while the store (written at each choice) still holds the language chosen before it.
void ReturnToLanguage(const std::optional<Bytes>& record) {
  if (!record) return;
  const auto position = PositionOf(*record);
  if (!position) return;
  const bool shown = engine::SameLanguageCode(engine::GetDisplayLanguage(), engine::GetLanguageTable()[*position].code);
  const auto stored = PositionOf(engine::ReadListedVariable(vi::kLanguage));
  if (*position != CurrentPosition() || !shown || (stored && *stored != *position)) SelectLanguage(*position);
}

// The record that names the language at a position of the table.
std::optional<Bytes> RecordOf(uint16_t position) {
  const auto& languages = engine::GetLanguageTable();
  if (position >= languages.size()) return std::nullopt;
  Bytes record(languages[position].code.begin(), languages[position].code.end());
  record.push_back(0);
  return record;
}

// The position of the language on screen, or 0 when the table lacks it.
uint16_t ShownPosition() {
  const auto& languages = engine::GetLanguageTable();
  for (size_t i = 0; i < languages.size(); ++i) {
    if (engine::SameLanguageCode(languages[i].code, engine::GetDisplayLanguage())) return static_cast<uint16_t>(i);
  }
  return 0;
}

void ClosePopup() {
  if (State().popup) ReleaseItemWidget(*State().popup);
}

}  // namespace

bool SyncDisplayLanguage() {
  const auto& languages = engine::GetLanguageTable();
  if (languages.empty()) return false;
  // A cached code that no setup language has (a language the strings lack) shows as the first one.
  uint16_t position = CurrentPosition();
  if (position >= languages.size()) position = 0;
  if (engine::GetDisplayLanguage() == languages[position].code) return false;
  return engine::SetDisplayLanguage(languages[position].code);
}

void ApplyLanguageChange() {
  (void)SyncDisplayLanguage();
  // Every text of every page at once: tabs, rows, option lists, bars, and the help of the focused row.
  RefreshMainPages();
  RetakeHelpLine();
}

void SelectLanguage(uint16_t position) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8)};
  (void)engine::CacheSetBytes(vi::kLanguage, 0, ByteView(bytes, 2));
  (void)engine::CacheSetBytesQuiet(vi::kLanguage, 0, ByteView(bytes, 2));
  ApplyLanguageChange();
}

void ShowLanguagePopup(int32_t x, int32_t y) {
  LanguageState& state = State();
  RememberFocusForReturn();
  ClosePopup();
  state.popup = BuildPageFromLayout(kLayout);
  if (!state.popup) return;
  ItemNode& root = *state.popup;
  root.wants_action = true;
  root.descriptor->behaviour.cancel = [](ItemDescriptor&) {
    ClosePopup();
    ReturnToTab();
    return true;
  };
  ItemNode* list = FindNodeByLayoutId(root, kListNode);
  list->wants_action = true;
  list->storage_kind = toolkit::ItemStorageKind::kOptionList;
  list->descriptor->behaviour.options = [](const ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    const auto& languages = engine::GetLanguageTable();
    for (size_t i = 0; i < languages.size(); ++i) {
      options.options.push_back({languages[i].display_name, i});
    }
    options.current = CurrentPosition();
    return options;
  };
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
    const uint16_t position = CurrentPosition() < engine::GetLanguageTable().size() ? CurrentPosition() : 0;
    return Bytes{static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8), 0, 0};
  };
  list->descriptor->behaviour.cancel = root.descriptor->behaviour.cancel;
  list->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData* data) {
    const uint32_t chosen = data != nullptr ? data->number : 0;
    ClosePopup();
    if (chosen < engine::GetLanguageTable().size() && chosen != CurrentPosition()) {
      SelectLanguage(static_cast<uint16_t>(chosen));
    }
    ReturnToTab();
  };
  const int32_t rows = static_cast<int32_t>(std::min<size_t>(engine::GetLanguageTable().size(), 9));
  const StyleRows list_style = [&] {
    const auto look = theme::DialogList(x, y, kWidth, std::min(kHeight, rows * 30 + 8));
    return StyleRows(look.begin(), look.end());
  }();
  const StyleList styles[] = {{kRootNode, theme::kDialogPage}, {kListNode, list_style}};
  ApplyStyleTable(root, styles);
  ShowPageNode(&root, list->descriptor.get());
}

void FreeLanguagePopup() {
  ClosePopup();
  State().popup.reset();
}

void TakeStartLanguage() {
  LanguageState& state = State();
  if (state.start) return;
  state.start = CurrentRecord();
  // A stored code that the table lacks (a firmware's own default, say) shows the language on screen, or the
  // first one; that one comes back on leaving.
  if (!state.start || !PositionOf(*state.start)) state.start = RecordOf(ShownPosition());
  state.kept = state.start;
}

void KeepLanguageRecord() { State().kept = CurrentRecord(); }

void RestoreStartLanguage() { ReturnToLanguage(State().start); }

void RestoreLanguageOnLeave() { ReturnToLanguage(State().kept); }

}  // namespace kova::gui
