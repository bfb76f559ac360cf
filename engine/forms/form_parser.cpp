#include "engine/forms/form_parser.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "engine/expr/page_traversal.h"
#include "engine/forms/form_set_state.h"
#include "engine/forms/setup_forms.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_opcodes.h"
#include "platform/device_path.h"
#include "platform/efi/device_path.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

constexpr size_t kRefSlotSize = 15;
constexpr size_t kRootFirstSlot = 27;
constexpr size_t kRootFormSetGuidAt = 6;
constexpr uint32_t kSpacer = 0;
constexpr uint32_t kSecondSpacerAt = 7;
constexpr uint16_t kRefDefaultSize = sizeof(efi::HiiRef);

struct PromotedForm {
  efi::Guid form_set;
  uint16_t form_id;
};
constexpr PromotedForm kPromotedForms[] = {
    {kSetupFormSetGuid, setup_form::kFavorites}, {kSetupFormSetGuid, setup_form::kMain},
    {kSetupFormSetGuid, setup_form::kTuning},    {kSetupFormSetGuid, setup_form::kAdvanced},
    {kSetupFormSetGuid, setup_form::kMonitor},   {kSetupFormSetGuid, setup_form::kBoot},
    {kSetupFormSetGuid, setup_form::kTools},     {kSetupFormSetGuid, setup_form::kExit},
};

FormParserSeams Seams;
FormBrowserSession Session;
std::unique_ptr<FormParser> Parser;

void WriteRef(uint8_t* slot, uint16_t prompt, uint16_t help) {
  slot[0] = ifr::kRef;
  slot[1] = kRefSlotSize;
  StoreUnaligned<uint16_t>(slot + 2, prompt);
  StoreUnaligned<uint16_t>(slot + 4, help);
}

Status EFIAPI FormPackageNotify(uint8_t, const efi::Guid*, const efi::HiiPackageHeader*, efi::HiiHandle handle,
                                uint64_t notify_type) {
  FormParser* parser = GetFormParser();
  if (!parser) return Status::kSuccess;
  PendingFormUpdate update;
  update.handle = reinterpret_cast<HiiHandleValue>(handle);
  update.kind = static_cast<PendingFormUpdate::Kind>(notify_type);
  if (update.kind != PendingFormUpdate::Kind::kRemove) update.package = FindFormSetInPackageList(handle);
  return parser->QueueFormUpdate(std::move(update));
}

void EFIAPI OnRefreshGroupSignal(efi::Event, void* context) { *static_cast<bool*>(context) = true; }

}  // namespace

const FormParserSeams& GetFormParserSeams() { return Seams; }
void SetFormParserSeams(const FormParserSeams& seams) { Seams = seams; }
FormBrowserSession& GetFormBrowserSession() { return Session; }

FormParser* GetFormParser() { return Parser.get(); }
FormParser& EnsureFormParser() {
  if (!Parser) Parser = std::make_unique<FormParser>(*GetEngineTables());
  return *Parser;
}
void ReleaseFormParser() { Parser.reset(); }

void CloseParserRefreshGroups() {
  if (Parser) Parser->CloseRefreshGroups();
}

std::shared_ptr<const FormPackage> FindFormSetInPackageList(ByteView package_list) {
  ByteReader list(package_list);
  const auto header = list.Read<efi::HiiPackageListHeader>();
  if (!header || header->package_length < sizeof(*header)) return nullptr;
  ByteReader packages(package_list.first(std::min<size_t>(header->package_length, package_list.size())));
  packages.Skip(sizeof(*header));
  while (const auto package = packages.Peek<efi::HiiPackageHeader>()) {
    if (package->type == efi::hii_package::kEnd || package->Length() < sizeof(*package)) return nullptr;
    const auto bytes = packages.ReadBytes(package->Length());
    if (!bytes) return nullptr;
    if (package->type != efi::hii_package::kForms) continue;
    // Only the first forms package counts, and only when it is well formed and begins with its form set.
    auto copy = FormPackage::Copy(*bytes);
    if (!copy || !copy->first() || copy->first()[0] != ifr::kFormSet) return nullptr;
    return copy;
  }
  return nullptr;
}

std::shared_ptr<const FormPackage> FindFormSetInPackageList(efi::HiiHandle handle) {
  const auto* database = GetHiiProtocols().database;
  if (!database) return nullptr;
  uint64_t size = 0;
  Status status = database->export_package_lists(database, handle, &size, nullptr);
  if (status != Status::kBufferTooSmall || size < sizeof(efi::HiiPackageListHeader)) return nullptr;
  Bytes buffer(size);
  status = database->export_package_lists(database, handle, &size,
                                          reinterpret_cast<efi::HiiPackageListHeader*>(buffer.data()));
  if (IsError(status)) return nullptr;
  return FindFormSetInPackageList(ByteView(buffer).first(std::min<size_t>(size, buffer.size())));
}

FormParser::FormParser(EngineTables& tables) : tables_(tables) {}

FormParser::~FormParser() { ResetToStaticTables(); }

void FormParser::Warn(std::u16string_view message) const {
  if (Seams.show_unrecoverable_error) Seams.show_unrecoverable_error(message);
}

uint32_t FormParser::AppendVariableRecord(VariableRecord record) {
  auto& variables = work().variables;
  variables.push_back(std::move(record));
  if (variables.size() > kMaxVariables) Warn(u"Reached BRW Maximum supported variables");
  return static_cast<uint32_t>(variables.size() - 1);
}

uint32_t FormParser::AppendControlRecord(ControlRecord record) {
  auto& controls = work().controls;
  if (parsing_package_) {
    // The same offsets as the setup data's records: the question from the package, its condition from the question.
    const uint8_t* base = parsing_package_->data();
    if (record.question && parsing_package_->Contains(record.question))
      record.question_offset = static_cast<uint64_t>(record.question - base);
    if (record.condition && parsing_package_->Contains(record.condition))
      record.condition_offset = static_cast<uint64_t>(record.condition - base) - record.question_offset;
  }
  if (reparse_) {
    // Records keep their places: a record that a removed list freed, of the same shape, is taken again before the
    // table grows.
    const auto shape = [](const ControlRecord& r) {
      return r.defaults.size() * (size_t{r.width} + 2) + 2 * size_t{r.width};
    };
    const size_t size = shape(record);
    for (auto it = free_controls_.begin(); it != free_controls_.end(); ++it) {
      const uint32_t i = *it;
      const ControlRecord& free = controls[i];
      if (i == 0 || free.hii_handle != 0 || free.width != record.width || shape(free) != size) continue;
      free_controls_.erase(it);
      controls[i] = std::move(record);
      return i;
    }
  }
  controls.push_back(std::move(record));
  return static_cast<uint32_t>(controls.size() - 1);
}

void FormParser::AppendRootEntry(HiiHandleValue handle, uint16_t destination, const uint8_t* question) {
  PageRecord& root = work().pages[0];
  root.controls.push_back(kSpacer);
  if (root_menu_entry_count_ == kSecondSpacerAt) root.controls.push_back(kSpacer);
  ControlRecord entry;
  entry.hii_handle = handle;
  entry.control_type = control_type::kSubmenu;
  entry.destination_page_id = destination;
  entry.flags = ControlRecord::kInUse;
  entry.question = question;
  root.controls.push_back(AppendControlRecord(std::move(entry)));
  ++root_menu_entry_count_;
}

bool FormParser::ReusePageSlot(PageRecord& page) {
  auto& pages = work().pages;
  const uint16_t e = page.page_id;
  size_t slot = 0;
  for (size_t i = 1; i < pages.size(); ++i) {
    if (pages[i].hii_handle == kRemovedPageHandle && pages[i].form_id == page.form_id) {
      slot = i;
      break;
    }
  }
  if (slot == 0 || pages[slot].controls.size() != page.controls.size()) return false;
  // The re-parsed form takes the removed form's place and id, so that what points at that page still does.
  const auto s = static_cast<uint16_t>(slot);
  auto& controls = work().controls;
  const auto renumber = [&](uint16_t id) -> uint16_t {
    if (id == e) return s;
    return id > e && id != ControlRecord::kNoDestination ? static_cast<uint16_t>(id - 1) : id;
  };
  for (const uint32_t c : page.controls) {
    if (c == kSpacer) continue;
    controls[c].destination_page_id = renumber(controls[c].destination_page_id);
    controls[c].page_id = s;
  }
  for (size_t i = 1; i < pages.size(); ++i) {
    PageRecord& other = pages[i];
    if (other.hii_handle != page.hii_handle) continue;
    other.parent_page_id = renumber(other.parent_page_id);
    for (const uint32_t c : other.controls) {
      if (c != kSpacer) controls[c].destination_page_id = renumber(controls[c].destination_page_id);
    }
  }
  for (const uint32_t c : pages[0].controls) {
    if (c != kSpacer && controls[c].hii_handle == page.hii_handle)
      controls[c].destination_page_id = renumber(controls[c].destination_page_id);
  }
  if (page.parent_page_id > e) --page.parent_page_id;
  page.page_id = s;
  pages[slot] = std::move(page);
  if (pending_form_map_) {
    for (auto& row : pending_form_map_->form_map) {
      row.page = renumber(row.page);
      row.parent = renumber(row.parent);
    }
  }
  return true;
}

void FormParser::AppendPageRecord(PageRecord page) {
  if (reparse_ && ReusePageSlot(page)) return;
  work().pages.push_back(std::move(page));
}

Status FormParser::CreateRefreshGroupEvent(uint32_t control, const efi::Guid& group) {
  refresh_groups_.push_back({ScopedEvent(), control, false});
  RefreshGroup& entry = refresh_groups_.back();
  auto event = ScopedEvent::CreateInGroup(group, efi::kTplCallback, OnRefreshGroupSignal, &entry.signalled);
  if (!event) {
    refresh_groups_.pop_back();
    return Status::kUnsupported;
  }
  entry.event = std::move(*event);
  return Status::kSuccess;
}

std::vector<uint32_t> FormParser::TakeSignalledRefreshControls() {
  std::vector<uint32_t> out;
  const TplGuard raised(efi::kTplNotify);
  for (auto& group : refresh_groups_) {
    if (!group.signalled) continue;
    group.signalled = false;
    out.push_back(group.control);
  }
  return out;
}

void FormParser::CloseRefreshGroupsOf(HiiHandleValue handle) {
  refresh_groups_.remove_if([&](const RefreshGroup& group) {
    return tables_.merged_tables() && work().controls[group.control].hii_handle == handle;
  });
}

void FormParser::CloseRefreshGroups() { refresh_groups_.clear(); }

void FormParser::ReadFormSetClass(PackageListItem& row) const {
  row.class_id = 0;
  row.subclass = 0;
  if (!row.package || !row.package->first()) return;
  const uint8_t* form_set = row.package->first();
  const uint8_t* end = ScopeEndOf(form_set);
  for (const uint8_t* at = NextOp(form_set); at < end; at = NextOp(at)) {
    if (at[0] != ifr::kGuid || OpLength(at) < ifr_length::kGuidExtended) continue;
    if (at[ifr::kGuidExtendedOpcodeField] == ifr::kExtendedClass)
      row.class_id = OpU16(at, ifr::kGuidExtendedValueField);
    if (at[ifr::kGuidExtendedOpcodeField] == ifr::kExtendedSubclass) {
      row.subclass = OpU16(at, ifr::kGuidExtendedValueField);
      return;
    }
  }
}

size_t FormParser::FindPackageListItem(const efi::Guid& form_set, uint16_t class_id, uint16_t subclass,
                                       uint16_t form_id) const {
  const size_t root = rows_.empty() ? 0 : rows_.size() - 1;
  for (size_t i = 0; i < root; ++i) {
    const PackageListItem& row = rows_[i];
    if (!row.package || !row.package->first() || LoadUnaligned<efi::Guid>(row.package->first() + 2) != form_set ||
        row.class_id != class_id || row.subclass != subclass)
      continue;
    const uint8_t* op = row.package->first();
    const uint8_t* end = ScopeEndOf(op);
    for (const uint8_t* at = NextOp(op); at < end; at = NextOp(at)) {
      if ((at[0] == ifr::kForm || at[0] == ifr::kFormMap) && OpU16(at, 2) == form_id) return i;
    }
  }
  return root;
}

std::shared_ptr<const FormPackage> FormParser::PackageOf(HiiHandleValue handle) const {
  for (size_t i = 0; i + 1 < rows_.size(); ++i)
    if (rows_[i].handle == handle) return rows_[i].package;
  return nullptr;
}

void FormParser::WriteDynamicPageCount() {
  (void)WriteVariableAs(kDynamicPageCountName, kDynamicPageCountGuid, efi::kVariableBootServiceAccess,
                        dynamic_page_count_);
  if (Seams.refresh_cache_entry) Seams.refresh_cache_entry(kDynamicPageCountIndex);
}

void FormParser::NoteVariableCount(size_t old_count) {
  const size_t now = work().variables.size();
  if (now != old_count && Seams.variable_count_changed) Seams.variable_count_changed(old_count, now);
}

Status FormParser::InitDynamicParsing() {
  if (tables_.merged_tables()) ResetToStaticTables();
  KOVA_TRY(LocateHiiProtocols());
  const auto* database = GetHiiProtocols().database;
  for (const uint64_t type : {efi::kHiiNotifyNewPack, efi::kHiiNotifyRemovePack, efi::kHiiNotifyAddPack}) {
    efi::Handle handle = nullptr;
    KOVA_TRY(database->register_package_notify(database, efi::hii_package::kForms, nullptr, FormPackageNotify, type,
                                               &handle));
    notifications_.push_back(handle);
  }
  std::vector<efi::HiiHandle> candidates = Session.active ? Session.handles : std::vector<efi::HiiHandle>{};
  if (!Session.active || candidates.empty()) {
    uint64_t length = 0;
    Status status = database->list_package_lists(database, efi::hii_package::kTypeAll, nullptr, &length, nullptr);
    if (status == Status::kBufferTooSmall && length >= sizeof(efi::HiiHandle)) {
      candidates.resize(length / sizeof(efi::HiiHandle));
      status = database->list_package_lists(database, efi::hii_package::kTypeAll, nullptr, &length, candidates.data());
      if (IsError(status)) candidates.clear();
      candidates.resize(std::min<size_t>(candidates.size(), length / sizeof(efi::HiiHandle)));
    }
  }
  std::vector<std::pair<HiiHandleValue, std::shared_ptr<const FormPackage>>> lists;
  for (efi::HiiHandle handle : candidates) {
    if (auto package = FindFormSetInPackageList(handle))
      lists.emplace_back(reinterpret_cast<HiiHandleValue>(handle), std::move(package));
  }
  return BuildTables(lists);
}

Status FormParser::BuildTables(
    const std::vector<std::pair<HiiHandleValue, std::shared_ptr<const FormPackage>>>& lists) {
  rows_.clear();
  refresh_groups_.clear();
  static_page_form_set_guids_.clear();
  free_controls_.clear();
  for (const auto& [handle, package] : lists) {
    PackageListItem row;
    row.handle = handle;
    row.package = package;
    row.size = package ? package->size() : 0;
    ReadFormSetClass(row);
    rows_.push_back(std::move(row));
  }
  PackageListItem root;
  root.handle = rows_.empty() ? 0 : rows_.front().handle;
  rows_.push_back(std::move(root));

  const TableSet& statics = tables_.static_tables();
  auto merged = std::make_unique<TableSet>();
  merged->controls.emplace_back();  // offset 0: the free record that spacers name; never reused
  tables_.InstallMergedTables(std::move(merged));
  root_package_.assign(statics.pages.size() * kRefSlotSize + kRootFirstSlot, 0);
  StoreUnaligned(root_package_.data() + kRootFormSetGuidAt, tables_.own_form_set_guid());
  promoted_slots_used_ = 0;
  root_menu_entry_count_ = 0;
  dynamic_page_count_ = 0;

  for (const auto& variable : statics.variables) work().variables.push_back(variable);
  for (const auto& entry : statics.form_sets) work().form_sets.push_back(entry);
  for (const auto& page : statics.pages) {
    static_page_form_set_guids_.push_back(
        page.form_set_index < statics.form_sets.size() ? statics.form_sets[page.form_set_index].guid : efi::Guid{});
  }
  StaticPagePass();

  for (size_t i = 0; i + 1 < rows_.size(); ++i) {
    if (rows_[i].parsed || !rows_[i].package) continue;
    if (ParseFormSetPackage(i) == Status::kSuccess) ++dynamic_page_count_;
  }
  WriteDynamicPageCount();
  NoteVariableCount(statics.variables.size());
  ResolveAllRefTargets();
  return Status::kSuccess;
}

void FormParser::StaticPagePass() {
  const TableSet& statics = tables_.static_tables();
  auto& pages = work().pages;
  if (statics.pages.empty()) pages.emplace_back();  // setup data without pages still gets its root
  const size_t root_row = rows_.size() - 1;
  const auto row_of = [&](const PageRecord& page) {
    if (page.form_set_index >= statics.form_sets.size()) return root_row;
    const auto& entry = statics.form_sets[page.form_set_index];
    return FindPackageListItem(entry.guid, entry.class_id, entry.subclass, page.form_id);
  };

  // The root page's menu entries for top-level static pages whose forms a registered package list holds.
  struct Slot {
    const uint8_t* ref;
    HiiHandleValue handle;
  };
  std::vector<std::pair<uint64_t, Slot>> slots;
  size_t next_slot = kRootFirstSlot;
  for (size_t j = 1; j < statics.pages.size(); ++j) {
    if (statics.pages[j].parent_page_id != 0) continue;
    ++root_menu_entry_count_;
    const size_t r = row_of(statics.pages[j]);
    if (r != root_row && rows_[r].package) {
      const uint8_t* form_set = rows_[r].package->first();
      WriteRef(root_package_.data() + next_slot, OpU16(form_set, ifr::kFormSetTitleField),
               OpU16(form_set, ifr::kFormSetHelpField));
      slots.push_back({next_slot, {root_package_.data() + next_slot, rows_[r].handle}});
    }
    next_slot += kRefSlotSize;
  }

  // A form that the board promotes gets its entry on the root page's menu where its page stands among the setup
  // data's pages, so that the entries keep the pages' order with those of the form sets parsed in between.
  const auto promote = [&](uint16_t id) {
    const PageRecord& page = pages[id];
    const auto& sets = work().form_sets;
    if (page.form_set_index >= sets.size()) return;
    for (const auto& promoted : kPromotedForms) {
      if (promoted.form_id != page.form_id || promoted.form_set != sets[page.form_set_index].guid) continue;
      if (promoted_slots_used_ * kRefSlotSize >= promoted_ref_slots_.size()) return;
      uint8_t* slot = promoted_ref_slots_.data() + promoted_slots_used_++ * kRefSlotSize;
      WriteRef(slot, page.title_string_id, 0);
      AppendRootEntry(page.hii_handle, id, slot);
      return;
    }
  };

  std::vector<std::optional<uint16_t>> new_id(statics.pages.size());
  std::vector<uint16_t> copied_pages;
  // The root page's entries that come from the setup data; the ones added after them name new page ids already.
  size_t static_root_entries = 0;
  for (size_t j = 0; j < statics.pages.size(); ++j) {
    const PageRecord& source = statics.pages[j];
    const size_t r = j == 0 ? root_row : row_of(source);
    PageRecord copy = source;
    copy.controls.clear();
    std::shared_ptr<const FormPackage> package;
    if (r == root_row) {
      copy.hii_handle = 0;
    } else {
      PackageListItem& row = rows_[r];
      bool outdated = false;
      const uint8_t* form_set = row.package ? row.package->first() : nullptr;
      for (size_t k = 1; form_set && k < statics.form_sets.size(); ++k) {
        const auto& entry = statics.form_sets[k];
        if (entry.class_id != row.class_id || entry.subclass != row.subclass ||
            entry.guid != LoadUnaligned<efi::Guid>(form_set + ifr::kFormSetGuidField))
          continue;
        const auto& sizes = tables_.static_package_sizes();
        if (k - 1 < sizes.size() && sizes[k - 1] != row.size) outdated = true;
      }
      if (outdated || !row.package) {
        // The setup data describes an older version of this form set: its pages come from the package.
        if (!row.parsed && row.package && ParseFormSetPackage(r) == Status::kSuccess) ++dynamic_page_count_;
        continue;
      }
      row.parsed = true;
      copy.hii_handle = row.handle;
      package = row.package;
    }
    copy.page_id = static_cast<uint16_t>(j == 0 ? 0 : pages.size());
    new_id[j] = copy.page_id;

    for (const uint32_t c : source.controls) {
      ControlRecord control = statics.controls[c];
      if (j == 0) {
        control.flags &= ~ControlRecord::kInUse;
        for (const auto& [offset, slot] : slots) {
          if (control.question_offset == offset) {
            control.question = slot.ref;
            control.hii_handle = slot.handle;
          }
        }
        if (control.control_type == control_type::kNone && !slots.empty())
          control.hii_handle = slots.back().second.handle;
      } else if (package) {
        control.hii_handle = copy.hii_handle;
        if (control.question_offset && package->IsOpcodeAt(control.question_offset))
          control.question = package->data() + control.question_offset;
        const uint64_t condition =
            control.condition_offset ? control.condition_offset + (control.question ? control.question_offset : 0) : 0;
        if (condition && package->IsOpcodeAt(condition)) control.condition = package->data() + condition;
        if (control.question && control.question[0] == ifr::kCheckbox)
          control.control_type = CheckboxControlType(OpWithScope(control.question));
        auto& variables = work().variables;
        if (control.variable_index < variables.size() && variables[control.variable_index].hii_handle == 0)
          variables[control.variable_index].hii_handle = copy.hii_handle;
      }
      std::optional<efi::Guid> group;
      if ((control.flags & ControlRecord::kHasRefreshGroup) && control.question && OpHasScope(control.question)) {
        const uint8_t* end = ScopeEndOf(control.question);
        for (const uint8_t* at = NextOp(control.question); at < end; at = NextOp(at))
          if (at[0] == ifr::kRefreshId) group = LoadUnaligned<efi::Guid>(at + 2);
      }
      const uint32_t index = AppendControlRecord(std::move(control));
      if (group) (void)CreateRefreshGroupEvent(index, *group);
      copy.controls.push_back(index);
    }
    if (source.controls.empty()) work().controls.emplace_back();
    if (j == 0) {
      static_root_entries = copy.controls.size();
      pages.insert(pages.begin(), std::move(copy));
    } else {
      pages.push_back(std::move(copy));
      copied_pages.push_back(new_id[j].value());
      promote(new_id[j].value());
    }
  }

  // Page ids of the copies follow their new places; references to dropped pages go to their re-parsed forms.
  const auto remap = [&](uint16_t old, uint16_t none) -> uint16_t {
    if (old == ControlRecord::kNoDestination || old >= new_id.size()) return old;
    if (new_id[old]) return *new_id[old];
    const PageRecord& dropped = statics.pages[old];
    if (dropped.form_set_index < statics.form_sets.size()) {
      if (auto page = FindPageByFormSetAndFormId(statics.form_sets[dropped.form_set_index].guid, dropped.form_id))
        return *page;
    }
    return none;
  };
  auto& controls = work().controls;
  for (const uint16_t id : copied_pages) {
    PageRecord& page = pages[id];
    page.parent_page_id = remap(page.parent_page_id, 0);
    for (const uint32_t c : page.controls) {
      controls[c].page_id = id;
      controls[c].destination_page_id = remap(controls[c].destination_page_id, ControlRecord::kNoDestination);
    }
  }
  for (size_t i = 0; i < static_root_entries && i < pages[0].controls.size(); ++i) {
    ControlRecord& entry = controls[pages[0].controls[i]];
    entry.destination_page_id = remap(entry.destination_page_id, ControlRecord::kNoDestination);
  }
}

std::optional<uint16_t> FormParser::FindPageByFormSetAndFormId(const efi::Guid& form_set, uint16_t form_id) const {
  if (!tables_.merged_tables()) return std::nullopt;
  const auto& pages = tables_.merged_tables()->pages;
  const auto& sets = tables_.merged_tables()->form_sets;
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageRecord& page = pages[i];
    // A page of a removed list is no target: it dies at the end of the update.
    if (page.hii_handle != 0 && page.hii_handle != kRemovedPageHandle && page.form_id == form_id &&
        page.form_set_index < sets.size() && sets[page.form_set_index].guid == form_set)
      return static_cast<uint16_t>(i);
  }
  return std::nullopt;
}

std::optional<uint32_t> FormParser::FindVariableByVarStoreId(uint32_t varstore_id, const ControlRecord& control) const {
  const auto variables = tables_.variables();
  for (size_t i = 0; i < variables.size(); ++i) {
    if (variables[i].hii_handle == control.hii_handle && variables[i].varstore_id == varstore_id)
      return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

std::optional<std::u16string> PackageListDevicePathText(HiiHandleValue package_list) {
  const auto* database = GetHiiProtocols().database;
  if (!database) return std::nullopt;
  efi::Handle driver = nullptr;
  if (IsError(database->get_package_list_handle(database, reinterpret_cast<efi::HiiHandle>(package_list), &driver)))
    return std::nullopt;
  const auto* raw = HandleProtocol<efi::DevicePathProtocol>(driver);
  const auto path = raw ? DevicePath::FromFirmware(raw) : std::nullopt;
  return path ? path->ToText() : std::nullopt;
}

std::optional<uint16_t> FormParser::PageByDevicePath(HiiHandleValue package_list, uint16_t string_id) const {
  const auto wanted = FetchHiiString(reinterpret_cast<efi::HiiHandle>(package_list), string_id);
  if (!wanted || wanted->empty()) return std::nullopt;
  const auto& pages = tables_.merged_tables()->pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].hii_handle == 0 || pages[i].hii_handle == kRemovedPageHandle) continue;
    const auto text = PackageListDevicePathText(pages[i].hii_handle);
    if (text && *text == *wanted) return static_cast<uint16_t>(i);
  }
  return std::nullopt;
}

std::optional<ByteView> FormParser::OpcodeBytesOf(const ControlRecord& control) const {
  const uint8_t* op = control.question ? control.question : control.condition;
  if (!op) return std::nullopt;
  const auto within = [&](ByteView bytes) { return op >= bytes.data() && op < bytes.data() + bytes.size(); };
  for (const auto& row : rows_)
    if (row.package && within(row.package->bytes())) return row.package->bytes();
  for (const auto& package : retired_packages_)
    if (within(package->bytes())) return package->bytes();
  if (within(root_package_)) return ByteView(root_package_);
  if (within(promoted_ref_slots_)) return ByteView(promoted_ref_slots_);
  return std::nullopt;
}

void FormParser::ResolveRefTarget(PageRecord& page, ControlRecord& control) {
  const uint8_t* op = control.question;
  if (!op || op[0] != ifr::kRef || control.hii_handle == 0) return;
  const size_t length = OpLength(op);
  auto& pages = work().pages;
  const auto holds_question = [&](uint16_t target, uint16_t question_id) {
    for (const uint32_t c : pages[target].controls)
      if (c != kSpacer && work().controls[c].question_id == question_id) return true;
    return false;
  };
  if (length == ifr_length::kRefToValue) {
    if (control.standard_default.size() != kRefDefaultSize) return;
    const auto ref = LoadUnaligned<efi::HiiRef>(control.standard_default.data());
    // A device path names the one driver whose forms are meant: a form set that several devices register (one for
    // each port) is never taken from another device's list when that driver is not found.
    std::optional<uint16_t> target;
    if (ref.device_path != 0) {
      target = PageByDevicePath(control.hii_handle, ref.device_path);
    } else if (ref.formset_guid != efi::Guid{}) {
      target = FindPageByFormSetAndFormId(ref.formset_guid, ref.form_id);
    }
    if (target) {
      control.destination_page_id = *target;
      if (holds_question(*target, ref.question_id)) control.reference_question_id = ref.question_id;
      return;
    }
    control.destination_page_id = page.page_id;
    control.reference_question_id = control.prompt_string_id;
    return;
  }
  if (length < ifr_length::kRefToQuestion) return;
  control.reference_question_id = OpU16(op, ifr::kRefQuestionIdField);
  if (length < ifr_length::kRefToFormSet) return;
  const auto form_set = LoadUnaligned<efi::Guid>(op + ifr::kRefFormSetGuidField);
  const uint16_t form_id = OpU16(op, ifr::kRefFormIdField);
  bool found = false;
  if (form_set != efi::Guid{}) {
    if (auto target = FindPageByFormSetAndFormId(form_set, form_id)) {
      control.destination_page_id = *target;
      pages[*target].parent_page_id = page.page_id;
      found = true;
    }
  }
  if (length < ifr_length::kRefToDevicePath) {
    if (found) return;
    const auto& sets = work().form_sets;
    if (page.form_set_index < sets.size()) {
      if (auto target = FindPageByFormSetAndFormId(sets[page.form_set_index].guid, form_id))
        control.destination_page_id = *target;
    }
    return;
  }
  if (const uint16_t device_path = OpU16(op, ifr::kRefDevicePathField); device_path != 0)
    control.destination_page_id = PageByDevicePath(control.hii_handle, device_path).value_or(page.page_id);
}

void FormParser::ResolveAllRefTargets() {
  auto& pages = work().pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    for (const uint32_t c : pages[i].controls)
      if (c != kSpacer) ResolveRefTarget(pages[i], work().controls[c]);
  }
}

void FormParser::ResetToStaticTables() {
  refresh_groups_.clear();
  const auto* database = GetHiiProtocols().database;
  for (efi::Handle handle : notifications_)
    if (database) (void)database->unregister_package_notify(database, handle);
  notifications_.clear();
  rows_.clear();
  free_controls_.clear();
  retired_packages_.clear();
  static_page_form_set_guids_.clear();
  root_package_.clear();
  promoted_slots_used_ = 0;
  root_menu_entry_count_ = 0;
  reparse_ = false;
  pending_removal_.reset();
  tables_.ReleaseMergedTables();
}

Status FormParser::ReparsePackageList(size_t row) {
  const size_t old_count = work().variables.size();
  const Status status = ParseFormSetPackage(row);
  NoteVariableCount(old_count);
  ResolveAllRefTargets();
  if (Seams.rebind_form_items) Seams.rebind_form_items();
  return status;
}

Status FormParser::AddDynamicPackageList(HiiHandleValue handle, std::shared_ptr<const FormPackage> package) {
  if (rows_.empty() || !tables_.merged_tables() || !package) return Status::kSuccess;
  size_t row = rows_.size() - 1;
  for (size_t i = 0; i + 1 < rows_.size(); ++i) {
    if (rows_[i].handle == handle && !rows_[i].package) row = i;  // a list that came back under its handle
  }
  if (row == rows_.size() - 1) rows_.insert(rows_.end() - 1, PackageListItem{});
  PackageListItem& item = rows_[row];
  item.handle = handle;
  item.package = std::move(package);
  item.size = item.package->size();
  item.parsed = false;
  ReadFormSetClass(item);
  const size_t old_count = work().variables.size();
  const Status status = ReparsePackageList(row);
  if (Seams.grow_variable_cache) Seams.grow_variable_cache(handle, old_count);
  if (status == Status::kSuccess) ++dynamic_page_count_;
  WriteDynamicPageCount();
  return status;
}

Status FormParser::RemoveDynamicPackageList(HiiHandleValue handle) {
  if (rows_.empty() || !tables_.merged_tables()) return Status::kSuccess;
  auto row = std::find_if(rows_.begin(), rows_.end() - 1, [&](const PackageListItem& r) { return r.handle == handle; });
  if (row == rows_.end() - 1 || !row->package) return Status::kSuccess;
  CloseRefreshGroupsOf(handle);
  auto& pages = work().pages;
  auto& controls = work().controls;
  for (size_t i = 1; i < pages.size(); ++i) {
    PageRecord& page = pages[i];
    if (page.hii_handle != handle) continue;
    for (const uint32_t c : page.controls) {
      if (c == kSpacer || controls[c].hii_handle == 0) continue;
      controls[c].hii_handle = 0;
      free_controls_.push_back(c);
    }
    if (Seams.page_removed) Seams.page_removed(page);
    page.hii_handle = kRemovedPageHandle;
  }
  // The root page's entry for the list goes with it, so that a list put back is listed once.
  auto& root = pages[0].controls;
  for (size_t i = 0; i < root.size(); ++i) {
    if (root[i] == kSpacer || controls[root[i]].hii_handle != handle) continue;
    controls[root[i]].hii_handle = 0;
    free_controls_.push_back(root[i]);
    size_t first = i;
    while (first > 0 && root[first - 1] == kSpacer) --first;
    root.erase(root.begin() + static_cast<std::ptrdiff_t>(first), root.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    i = first;
    if (root_menu_entry_count_ > 0) --root_menu_entry_count_;
    --i;
  }
  if (dynamic_page_count_ > 0) {
    --dynamic_page_count_;
    WriteDynamicPageCount();
  }
  row->class_id = row->subclass = 0;
  row->size = 0;
  row->parsed = false;
  retired_packages_.push_back(std::move(row->package));
  return Status::kSuccess;
}

Status FormParser::FinishPackageListUpdates() {
  if (pending_removal_) {
    if (Seams.grow_variable_cache) Seams.grow_variable_cache(*pending_removal_, work().variables.size());
    pending_removal_.reset();
  }
  if (!tables_.merged_tables() || rows_.empty()) return Status::kUnsupported;
  // A removed page that no re-parsed form took over is dead: its records may already serve other pages.
  for (auto& page : work().pages) {
    if (page.hii_handle != kRemovedPageHandle) continue;
    page.hii_handle = 0;
    page.controls.clear();
  }
  return Status::kSuccess;
}

}  // namespace kova::engine
