#include "gui/forms/dynamic_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/health/driver_health.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/startup/boot_screen.h"
#include "engine/store/variable_cache.h"
#include "gui/forms/form_pages.h"
#include "gui/items/layout_table.h"
#include "gui/pages/advanced_frame.h"
#include "gui/theme/styles.h"
#include "platform/hardware.h"
#include "post/boot/boot_option_lists.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/security/disk_security.h"

namespace kova::gui {
namespace {

namespace ifr = engine::ifr;
namespace vi = engine::variable_index;

constexpr uint16_t kDynamicList = 0xFFFF;
constexpr uint16_t kAskDriverFirst = 0xFFFE;
constexpr uint32_t kEntryCallsDriver = 0x08;
constexpr uint16_t kReference = 1;

// Own strings that name a BBS group by its device type.
constexpr efi::StringId kFloppyGroup = 106;
constexpr efi::StringId kHardDriveGroup = 107;
constexpr efi::StringId kOpticalGroup = 108;
constexpr efi::StringId kPcmciaGroup = 109;
constexpr efi::StringId kUsbGroup = 110;
constexpr efi::StringId kNetworkGroup = 111;
constexpr efi::StringId kBevGroup = 112;
constexpr efi::StringId kUnknownGroup = 113;

efi::HiiHandle PackageOf(const engine::ControlRecord& control) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle));
}

// The list the question stands for: its entry in the setup data's list of special variables.
const engine::ConditionGuidEntry* ListEntryOf(const engine::ControlRecord& control) {
  uint32_t variable = engine::GetConditionVariableIndex(control);
  const auto found = engine::FindConditionEqualityOpcode(control, variable);
  return found ? found->entry : nullptr;
}

bool IsLanguageList(uint32_t variable, const engine::ConditionGuidEntry* entry) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (entry != nullptr && entry->kind == list_kind::kLanguage) return true;
  return tables != nullptr && variable < tables->variables().size() &&
         tables->variables()[variable].name == u"PlatformLangCodes";
}

// More entries than any board has: a count variable that claims more is damaged, and the rest is left out.
constexpr uint16_t kMostEntries = 256;

uint16_t EntryCount(uint32_t variable, const engine::ConditionGuidEntry* entry) {
  if (IsLanguageList(variable, entry)) return 1;
  uint8_t bytes[2] = {};
  if (IsError(engine::CacheGetBytes(variable, 0, MutableByteView(bytes, 2)))) return 0;
  const auto count = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  if (count <= kMostEntries) return count;
  char line[96];
  snprintf(line, sizeof line, "kova-setup: list of kind %u claims %u entries; %u shown\n",
           entry != nullptr ? entry->kind : 0, count, kMostEntries);
  DebugLog(line);
  return kMostEntries;
}

// An entry's prompt, the question's own with the entry's number, in every setup language from that language's
// prompt, so that it follows a change of language like the other rows.
efi::StringId EntryPrompt(const engine::ControlRecord& control, unsigned number) {
  const efi::HiiHandle package = PackageOf(control);
  const efi::StringId token = engine::IfrPromptToken(control.question);
  const auto text_in = [&](std::optional<std::u16string_view> language) {
    const auto prompt = engine::FetchHiiString(package, token, language);
    return FormatEntryPrompt(prompt && !prompt->empty() ? *prompt : u" ", number);
  };
  const efi::StringId id = engine::AddStringToAllLanguages(package, text_in(std::nullopt));
  if (id == engine::kNoString) return id;
  for (const engine::LanguageEntry& language : engine::GetLanguageTable()) {
    (void)engine::SetHiiStringForLanguage(package, id, language.wide_code, text_in(language.wide_code));
  }
  return id;
}

void SetPrompt(ControlClone& clone, efi::StringId id) {
  if (clone.opcodes.empty() || clone.record.question == nullptr) return;
  if (engine::OpLength(clone.record.question) < ifr::kPromptField + 2) return;
  StoreUnaligned(clone.opcodes.data() + ifr::kPromptField, id);
  clone.record.prompt_string_id = id;
}

void SetHelp(ControlClone& clone, efi::StringId id) {
  if (clone.opcodes.empty() || engine::OpLength(clone.record.question) < ifr::kHelpField + 2) return;
  StoreUnaligned(clone.opcodes.data() + ifr::kHelpField, id);
  clone.record.help_string_id = id;
}

// The clone's question becomes the given opcode stream (the question and what follows it).
void TakeOpcodes(ControlClone& clone, Bytes stream) {
  clone.opcodes = std::move(stream);
  clone.record.question = clone.opcodes.data();
  clone.record.condition = nullptr;
}

bool IsQuestionWithPrompt(uint8_t opcode) {
  switch (opcode) {
    case ifr::kOneOf:
    case ifr::kCheckbox:
    case ifr::kNumeric:
    case ifr::kPassword:
    case ifr::kRef:
    case ifr::kDate:
    case ifr::kTime:
    case ifr::kString:
    case ifr::kOrderedList:
      return true;
    default:
      return false;
  }
}

efi::StringId BbsGroupText(const engine::BootOptionRecord& option) {
  const uint16_t type = option.device_path.size() >= 6 ? LoadUnaligned<uint16_t>(option.device_path.data() + 4) : 0;
  switch (type) {
    case 0x01:
      return kFloppyGroup;
    case 0x02:
      return option.name == u"USB" ? kUsbGroup : kHardDriveGroup;
    case 0x03:
      return kOpticalGroup;
    case 0x04:
      return kPcmciaGroup;
    case 0x05:
      return kUsbGroup;
    case 0x06:
      return kNetworkGroup;
    case 0x80:
      return kBevGroup;
    default:
      return kUnknownGroup;
  }
}

// The i-th page of other drivers' form sets.
const engine::PageRecord* DriverFormSetPage(size_t i) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return nullptr;
  size_t n = 0;
  for (const engine::PageRecord& page : tables->pages()) {
    if ((page.flags & engine::PageRecord::kDriverPage) == 0 || page.hii_handle == 0 ||
        page.hii_handle == engine::kRemovedPageHandle) {
      continue;
    }
    if (n++ == i) return &page;
  }
  return nullptr;
}

void SetParentPage(uint16_t page_id, uint16_t parent) {
  engine::EngineTables* tables = engine::GetEngineTables();
  engine::TableSet* merged = tables != nullptr ? tables->merged_tables() : nullptr;
  if (merged != nullptr && page_id < merged->pages.size() && parent != 0 && parent != page_id) {
    merged->pages[page_id].parent_page_id = parent;
  }
}

// Gives an entry of a reference list its prompt (and for some lists its package, help or destination).
void ResolveDynamicControlText(ControlClone& clone) {
  engine::ControlRecord& record = clone.record;
  if (record.control_type != kReference || record.question == nullptr) return;
  if (!IsQuestionWithPrompt(record.question[0])) return;
  const efi::HiiHandle package = PackageOf(record);
  const auto own = [&](efi::StringId id) { return engine::FetchHiiString(engine::kOwnPackageList, id); };
  std::optional<std::u16string> text;
  switch (clone.kind) {
    case list_kind::kBootMenuEntry:
      text = post::GetBootOptionTables().BootOptionNameAt(clone.index, false);
      break;
    case list_kind::kHandleList: {
      // u16 count, then {u64 HII handle, u16 prompt id, u16 second id} entries.
      constexpr size_t kEntrySize = 12;
      Bytes list(2 + (static_cast<size_t>(clone.index) + 1) * kEntrySize, 0);
      if (IsError(engine::CacheGetBytes(vi::kHandleList, 0, list))) return;
      const uint8_t* entry = list.data() + 2 + static_cast<size_t>(clone.index) * kEntrySize;
      record.hii_handle = LoadUnaligned<uint64_t>(entry);
      SetPrompt(clone, LoadUnaligned<uint16_t>(entry + 8));
      SetHelp(clone, LoadUnaligned<uint16_t>(entry + 10));
      return;
    }
    case list_kind::kBbsGroup: {
      size_t n = 0;
      for (const engine::BootOptionRecord& option : post::GetBootOptionTables().boot()) {
        if (!option.is_legacy()) continue;
        if (n++ == clone.index) {
          text = own(BbsGroupText(option));
          break;
        }
      }
      break;
    }
    case list_kind::kDiskSecurity:
      if (const uint16_t id = post::RefreshIdeSecDevForDisk(clone.index); id != 0) text = own(id);
      break;
    case list_kind::kDriverFormSet: {
      const engine::PageRecord* page = DriverFormSetPage(clone.index);
      if (page == nullptr) return;
      const auto page_package = reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(page->hii_handle));
      text = engine::FetchHiiString(page_package, page->title_string_id);
      record.destination_page_id = page->page_id;
      // The form's way back leads to the list that opened it.
      SetParentPage(page->page_id, record.page_id);
      break;
    }
    case list_kind::kHealthDriver:
      text = engine::GetDriverHealthText(clone.index);
      break;
    case list_kind::kHealthEntry: {
      const auto list = engine::DriverHealthList();
      if (clone.index < list.size()) text = engine::GetDriverHealthEntryText(list[clone.index]);
      break;
    }
    default:
      return;
  }
  if (!text) return;
  SetPrompt(clone, engine::AddStringToAllLanguages(package, *text));
}

// Builds the options of an entry of a one-of list; false when the entry gets none.
bool BuildEntryOptions(ControlClone& clone, const engine::ControlRecord& original) {
  engine::ControlRecord& record = clone.record;
  std::optional<Bytes> stream;
  switch (clone.kind) {
    case list_kind::kBootMenuEntry:
      if (original.variable_index == vi::kBootOrder) stream = post::BuildBootOrderOptions(record, clone.index);
      break;
    case list_kind::kLanguage:
      if (engine::GetLanguageTable().empty()) return true;
      if (auto moved = post::BuildLanguageOptions(record)) {
        stream = std::move(moved->stream);
        record.hii_handle = reinterpret_cast<uintptr_t>(moved->package);
      }
      break;
    case list_kind::kBbsGroup:
      stream = post::BuildBbsPriorityOptions(record);
      break;
    case list_kind::kDriverOption:
      if (original.variable_index == vi::kDriverOrder) stream = post::BuildDriverOrderOptions(record, clone.index);
      break;
    default:
      return true;
  }
  if (!stream) return true;
  const engine::HiiHandleValue package = record.hii_handle;
  const uint16_t prompt = record.prompt_string_id;
  TakeOpcodes(clone, std::move(*stream));
  record.prompt_string_id = prompt;
  // A question that moved to the engine's own package carries its prompt and help under new ids there.
  if (package != original.hii_handle && clone.opcodes.size() >= ifr::kHelpField + 2) {
    record.prompt_string_id = LoadUnaligned<uint16_t>(clone.opcodes.data() + ifr::kPromptField);
    record.help_string_id = LoadUnaligned<uint16_t>(clone.opcodes.data() + ifr::kHelpField);
  }
  return true;
}

// The question opcode with everything inside its scope (its options, defaults and the END), as it stands in the
// package.
Bytes QuestionScope(const uint8_t* question) {
  if (!engine::OpHasScope(question)) return Bytes(question, question + engine::OpLength(question));
  const uint8_t* end = engine::ScopeEndOf(question);
  return Bytes(question, end + engine::OpLength(end));
}

std::shared_ptr<ControlClone> CloneEntry(const engine::ControlRecord& control, const engine::ConditionGuidEntry* entry,
                                         uint16_t index) {
  auto clone = std::make_shared<ControlClone>();
  clone->record = control;
  clone->kind = entry != nullptr ? entry->kind : 0;
  clone->flags = entry != nullptr ? entry->flags : 0;
  clone->index = index;
  clone->list = entry;
  clone->list_key = control.list_key;
  clone->source_package = control.hii_handle;
  clone->source_question = control.question_id;
  TakeOpcodes(*clone, QuestionScope(control.question));
  engine::ControlRecord& record = clone->record;
  if (record.question[0] == ifr::kOneOf) {
    // Each entry edits its own u16 of the variable, under a prompt that carries its number.
    SetPrompt(*clone, EntryPrompt(control, index + 1u));
    if (engine::OpLength(record.question) >= ifr::kVarStoreInfoField + 2) {
      StoreUnaligned(clone->opcodes.data() + ifr::kVarStoreInfoField,
                     static_cast<uint16_t>(engine::IfrVarOffset(control) + 2 * index));
    }
    if (!BuildEntryOptions(*clone, control)) return nullptr;
  }
  ResolveDynamicControlText(*clone);
  return clone;
}

// The clone of a row, when the row is an entry of a dynamic question.
const ControlClone* CloneOfRow(const ItemNode& row) { return row.descriptor ? row.descriptor->clone.get() : nullptr; }

bool IsEntryOf(const ItemNode& row, const engine::ControlRecord& control) {
  const ControlClone* clone = CloneOfRow(row);
  return clone != nullptr && clone->source_package == control.hii_handle &&
         clone->source_question == control.question_id && clone->list_key == control.list_key;
}

// The first row of the body after a back row.
size_t FirstRowPosition(const ItemNode& body) {
  size_t at = 0;
  while (at < body.children.size() && body.children[at]->style_id == item_style::kBackRow) ++at;
  return at;
}

// Whether the rows from `first` to `end` stand for exactly these entries.
bool SameEntries(const ItemNode& body, size_t first, size_t end, const std::vector<uint16_t>& entries) {
  if (end - first != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ControlClone* clone = CloneOfRow(*body.children[first + i]);
    if (clone == nullptr || clone->index != entries[i]) return false;
  }
  return true;
}

// Points a row and its cells at another question.
void PointRowAt(ItemNode& row, const engine::ControlRecord* control, std::shared_ptr<const ControlClone> clone) {
  ForEachNode(row, [&](ItemNode& n) {
    if (!n.descriptor || !n.descriptor->is_engine()) return;
    n.descriptor->control = control;
    n.descriptor->clone = clone;
    n.descriptor->options.reset();
  });
}

}  // namespace

bool IsDynamicControl(const engine::ControlRecord& control) {
  return control.question != nullptr && engine::GetConditionQuestionValue(control) == kDynamicList;
}

std::u16string FormatEntryPrompt(std::u16string_view prompt, uint32_t number) {
  std::u16string out;
  bool done = false;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (done || prompt[i] != u'%') {
      out.push_back(prompt[i]);
      continue;
    }
    size_t j = i + 1;
    while (j < prompt.size() && ((prompt[j] >= u'0' && prompt[j] <= u'9') || prompt[j] == u'-')) ++j;
    if (j < prompt.size() && (prompt[j] == u'd' || prompt[j] == u'u' || prompt[j] == u'x' || prompt[j] == u'X')) {
      char text[16];
      snprintf(text, sizeof text, prompt[j] == u'd' || prompt[j] == u'u' ? "%u" : "%X", number);
      for (const char* c = text; *c != 0; ++c) out.push_back(static_cast<char16_t>(*c));
      done = true;
      i = j;
      continue;
    }
    out.push_back(prompt[i]);
  }
  return out;
}

namespace {

// The list behind a dynamic question: its entry in the special variables, its count variable and which of its
// entries get a row.
struct ListShape {
  const engine::ConditionGuidEntry* entry = nullptr;
  std::vector<uint16_t> entries;
};

ListShape ShapeOf(const engine::ControlRecord& control, bool ask_driver) {
  ListShape shape;
  shape.entry = ListEntryOf(control);
  if (ask_driver && shape.entry != nullptr && (shape.entry->flags & kEntryCallsDriver) != 0) {
    (void)engine::InvokeConfigAccessCallback(control.hii_handle, kAskDriverFirst, 0);
  }
  const auto special = post::GetControlSpecialEntry(control);
  const uint32_t variable = special ? special->variable_index : engine::GetConditionVariableIndex(control);
  if (variable == vi::kHandleList) (void)engine::CacheRefreshEntry(vi::kHandleList);
  const uint16_t count = EntryCount(variable, shape.entry);
  const bool boot_menu = variable == vi::kBootOptionCount || variable == vi::kBootMenuCount;
  for (uint16_t i = 0; i < count; ++i) {
    if (boot_menu && control.question[0] != ifr::kOneOf && post::IsBootEntryDisabled(i, false, false)) continue;
    shape.entries.push_back(i);
  }
  return shape;
}

}  // namespace

std::vector<std::shared_ptr<ControlClone>> CloneListEntries(const engine::ControlRecord& control) {
  std::vector<std::shared_ptr<ControlClone>> clones;
  if (control.question == nullptr) return clones;
  const ListShape shape = ShapeOf(control, true);
  for (const uint16_t i : shape.entries) {
    if (auto clone = CloneEntry(control, shape.entry, i)) clones.push_back(std::move(clone));
  }
  if (!clones.empty()) engine::SettingsChanged = false;
  return clones;
}

size_t ExpandDynamicControl(ItemNode& body, const engine::ControlRecord& control) {
  const auto clones = CloneListEntries(control);
  for (const auto& clone : clones) {
    ItemNode& row = BuildControlRow(body, clone->record);
    PointRowAt(row, &clone->record, clone);
  }
  return clones.size();
}

bool RefreshPageItems(ItemNode& page) {
  FrontEndState& state = GetFrontEnd();
  state.restore_focus_pending = false;
  ItemNode* body = FindFocusableNode(page);
  if (body == nullptr || !body->descriptor) return false;
  auto record = engine::PageRecordAt(body->descriptor->page_id);
  if (!record) return false;
  size_t cursor = FirstRowPosition(*body);
  bool expanded = false;
  for (const uint32_t position : (*record)->controls) {
    const engine::ControlRecord* control = ControlAt(position);
    if (control == nullptr) continue;
    state.boot_list_refresh =
        control->variable_index == vi::kDeleteBootOption || control->variable_index == vi::kDeleteDriverOption;
    if (!IsDynamicControl(*control)) {
      if (cursor < body->children.size() && body->children[cursor]->descriptor &&
          body->children[cursor]->descriptor->control == control) {
        ++cursor;
      }
      continue;
    }
    size_t end = cursor;
    while (end < body->children.size() && IsEntryOf(*body->children[end], *control)) ++end;
    // The same entries as before: the rows stay (making the copies again would add their texts to the package
    // once more, and each addition is a package update that opens the page again).
    if (SameEntries(*body, cursor, end, ShapeOf(*control, false).entries)) {
      for (size_t i = cursor; i < end; ++i) ForEachNode(*body->children[i], [](ItemNode& n) { n.Raise(dirty::kFull); });
      cursor = end;
      // The lists are brought up to date at every opening: the focus goes back to the row remembered for the page,
      // whether its rows were made anew or not.
      state.restore_focus_pending = true;
      continue;
    }
    const auto clones = CloneListEntries(*control);
    // Otherwise the run of rows that stood for the list goes, and the new entries take its place.
    body->children.erase(body->children.begin() + static_cast<ptrdiff_t>(cursor),
                         body->children.begin() + static_cast<ptrdiff_t>(end));
    const size_t before = body->children.size();
    for (const auto& clone : clones) {
      ItemNode& row = BuildControlRow(*body, clone->record);
      PointRowAt(row, &clone->record, clone);
    }
    std::rotate(body->children.begin() + static_cast<ptrdiff_t>(cursor),
                body->children.begin() + static_cast<ptrdiff_t>(before), body->children.end());
    cursor += clones.size();
    expanded = true;
  }
  state.boot_list_refresh = false;
  if (expanded) {
    ApplyStyleTable(*body, theme::FormStyleTable());
    state.restore_focus_pending = true;
    page.Raise(dirty::kRecreate);
  }
  return expanded;
}

void RebindFormItems() {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return;
  for (const engine::PageRecord& page : tables->pages()) {
    if (page.hii_handle == 0 || page.hii_handle == engine::kRemovedPageHandle) continue;
    ItemNode* node = FindFormPageNode(page.page_id);
    if (node == nullptr || !node->descriptor || node->descriptor->form_id != page.form_id) continue;
    ItemNode* body = FindFocusableNode(*node);
    if (body == nullptr) continue;
    size_t cursor = FirstRowPosition(*body);
    for (const uint32_t position : page.controls) {
      const engine::ControlRecord* control = ControlAt(position);
      if (control == nullptr || cursor >= body->children.size()) break;
      if (IsDynamicControl(*control)) {
        // The entries' rows keep their own copies of the question (they hold their opcodes themselves); the page
        // brings them up to date when it opens.
        while (cursor < body->children.size() && IsEntryOf(*body->children[cursor], *control)) ++cursor;
        continue;
      }
      ItemNode& row = *body->children[cursor];
      const ItemDescriptor* d = row.descriptor.get();
      if (d == nullptr || !d->is_engine() || d->type_code != item_code::kRow || d->control == nullptr) continue;
      if (d->control->question_id != control->question_id || d->control->hii_handle != control->hii_handle) continue;
      PointRowAt(row, control, nullptr);
      ++cursor;
    }
    node->Raise(dirty::kFull);
  }
}

}  // namespace kova::gui
