#include "engine/tables/engine_tables.h"

#include <map>

#include "common/byte_reader.h"

namespace kova::engine {
namespace {

constexpr size_t kOwnFormSetGuidOffset = 20;
constexpr size_t kTableOffsetsOffset = 40;
constexpr size_t kScreenTitleBarOffset = 8;
constexpr size_t kControlHeaderSize = 64;
constexpr size_t kVariableNameOffset = 16;
constexpr size_t kVariableRecordSize = 128;
constexpr size_t kConditionEntrySize = 16 + ConditionGuidEntry::kPathListLength * 2 + 8;
constexpr size_t kPackageSizeRow = 8;

constexpr Status kMalformed = Status::kVolumeCorrupted;

// The seven table offsets of the header, in their order; each counts from the blob's start.
struct TableOffsets {
  uint32_t screen_text_ids;
  uint32_t page_list;
  uint32_t control_blob;
  uint32_t variable_list;
  uint32_t static_package_sizes;
  uint32_t condition_guid_list;  // also the end of the package sizes
  uint32_t form_set_guid_list;
};
static_assert(sizeof(TableOffsets) == 28);

struct RawPageHeader {
  uint64_t hii_handle;
  uint16_t form_set_index;
  uint16_t form_id;
  uint16_t title_bar_string_id;
  uint16_t title_string_id;
  uint16_t page_id;
  uint16_t parent_page_id;
  uint32_t flags;
  uint32_t reserved;
  uint32_t control_count;
};
static_assert(sizeof(RawPageHeader) == 32);

struct RawControlHeader {
  uint64_t hii_handle;
  uint32_t variable_index;
  uint16_t question_id;
  uint16_t device_path_string_id;
  uint8_t default_count;
  uint8_t reserved1;
  uint16_t reference_question_id;
  uint16_t control_type;
  uint16_t page_id;
  uint16_t destination_page_id;
  uint16_t reserved2;
  uint32_t flags;
  uint16_t help_string_id;
  uint16_t list_key;
  uint16_t ordinal;
  uint16_t instance;
  uint64_t question_offset;
  uint64_t condition_offset;
  uint16_t width;
  uint16_t default_size;
  uint16_t prompt_string_id;
  uint16_t reserved3;
};
static_assert(sizeof(RawControlHeader) == kControlHeaderSize);
static_assert(offsetof(RawControlHeader, control_type) == 20 && offsetof(RawControlHeader, flags) == 28);
static_assert(offsetof(RawControlHeader, list_key) == 34 && offsetof(RawControlHeader, width) == 56);

struct RawVariableTail {
  uint32_t attributes;
  uint32_t varstore_id;
  uint32_t flags;
  uint16_t var_store_info;
  uint16_t reserved1;
  uint64_t hii_handle;
  uint16_t size;
  uint8_t reserved2[6];
};
static_assert(sizeof(RawVariableTail) == kVariableRecordSize - 96);

std::u16string ReadWideText(ByteReader reader, size_t max_characters) {
  std::u16string text;
  while (text.size() < max_characters) {
    const auto c = reader.Read<char16_t>();
    if (!c || *c == u'\0') break;
    text.push_back(*c);
  }
  return text;
}

// A list: a count, then that many offsets.
Result<std::vector<uint32_t>> ReadList(const ByteReader& blob, uint32_t list_offset) {
  auto list = blob.From(list_offset);
  if (!list) return kMalformed;
  const auto count = list->Read<uint32_t>();
  if (!count || *count > list->remaining() / 4) return kMalformed;
  std::vector<uint32_t> offsets(*count);
  for (auto& offset : offsets) offset = *list->Read<uint32_t>();
  return offsets;
}

// The record at `base` + `offset` of the blob, `size` bytes long.
std::optional<ByteReader> RecordAt(const ByteReader& blob, uint64_t base, uint64_t offset, size_t size) {
  return blob.At(base + offset, size);
}

Result<ControlRecord> ReadControl(const ByteReader& blob, uint64_t offset) {
  auto reader = blob.From(offset);
  if (!reader) return kMalformed;
  const auto raw = reader->Read<RawControlHeader>();
  if (!raw) return kMalformed;
  ControlRecord control;
  control.hii_handle = raw->hii_handle;
  control.variable_index = raw->variable_index;
  control.question_id = raw->question_id;
  control.device_path_string_id = raw->device_path_string_id;
  control.reference_question_id = raw->reference_question_id;
  control.control_type = raw->control_type & 0x0FFF;
  control.page_id = raw->page_id;
  control.destination_page_id = raw->destination_page_id;
  control.flags = raw->flags;
  control.help_string_id = raw->help_string_id;
  control.list_key = raw->list_key;
  control.ordinal = raw->ordinal;
  control.instance = raw->instance;
  control.question_offset = raw->question_offset;
  control.condition_offset = raw->condition_offset;
  control.width = raw->width;
  control.prompt_string_id = raw->prompt_string_id;
  const auto manufacturing = reader->ReadBytes(raw->default_size);
  const auto standard = reader->ReadBytes(raw->default_size);
  if (!manufacturing || !standard) return kMalformed;
  control.manufacturing_default.assign(manufacturing->begin(), manufacturing->end());
  control.standard_default.assign(standard->begin(), standard->end());
  for (int i = 0; i < raw->default_count; ++i) {
    const auto id = reader->Read<uint16_t>();
    const auto value = reader->ReadBytes(raw->width);
    if (!id || !value) return kMalformed;
    control.defaults.push_back({*id, Bytes(value->begin(), value->end())});
  }
  return control;
}

// Reads the pages and, once each, the controls that they list.
Status ReadPages(const ByteReader& blob, const TableOffsets& offsets, TableSet& tables) {
  auto page_offsets = ReadList(blob, offsets.page_list);
  if (!page_offsets) return page_offsets.status();
  std::map<uint32_t, uint32_t> control_positions;
  for (const uint32_t page_offset : *page_offsets) {
    auto reader = blob.From(page_offset);
    if (!reader) return kMalformed;
    const auto raw = reader->Read<RawPageHeader>();
    if (!raw || raw->control_count > reader->remaining() / 4) return kMalformed;
    PageRecord page{raw->hii_handle,          raw->form_set_index,  raw->form_id,
                    raw->title_bar_string_id, raw->title_string_id, raw->page_id,
                    raw->parent_page_id,      raw->flags,           {}};
    for (uint32_t i = 0; i < raw->control_count; ++i) {
      const uint32_t control_offset = *reader->Read<uint32_t>();
      auto [known, added] = control_positions.try_emplace(control_offset, tables.controls.size());
      if (added) {
        auto control = ReadControl(blob, uint64_t{offsets.control_blob} + control_offset);
        if (!control) return control.status();
        tables.controls.push_back(std::move(*control));
      }
      page.controls.push_back(known->second);
    }
    tables.pages.push_back(std::move(page));
  }
  return Status::kSuccess;
}

Status ReadVariables(const ByteReader& blob, uint32_t list_offset, std::vector<VariableRecord>& variables) {
  auto entries = ReadList(blob, list_offset);
  if (!entries) return entries.status();
  for (const uint32_t entry : *entries) {
    auto reader = RecordAt(blob, list_offset, entry, kVariableRecordSize);
    if (!reader) return kMalformed;
    VariableRecord variable;
    variable.vendor_guid = *reader->Read<efi::Guid>();
    variable.name = ReadWideText(*reader->ReadReader(96 - kVariableNameOffset), VariableRecord::kMaxNameLength);
    const auto tail = *reader->Read<RawVariableTail>();
    variable.attributes = tail.attributes;
    variable.varstore_id = tail.varstore_id;
    variable.flags = tail.flags;
    variable.var_store_info = tail.var_store_info;
    variable.hii_handle = tail.hii_handle;
    variable.size = tail.size;
    variables.push_back(std::move(variable));
  }
  return Status::kSuccess;
}

Status ReadConditionGuids(const ByteReader& blob, uint32_t list_offset, std::vector<ConditionGuidEntry>& out) {
  auto entries = ReadList(blob, list_offset);
  if (!entries) return entries.status();
  for (const uint32_t entry : *entries) {
    auto reader = RecordAt(blob, list_offset, entry, kConditionEntrySize);
    if (!reader) return kMalformed;
    ConditionGuidEntry condition;
    condition.variable_guid = *reader->Read<efi::Guid>();
    condition.path_list =
        ReadWideText(*reader->ReadReader(ConditionGuidEntry::kPathListLength * 2), ConditionGuidEntry::kPathListLength);
    condition.flags = *reader->Read<uint32_t>();
    condition.kind = *reader->Read<uint32_t>();
    out.push_back(std::move(condition));
  }
  return Status::kSuccess;
}

// The entries lie back to back from the first one that the list names.
Status ReadFormSets(const ByteReader& blob, uint32_t list_offset, std::vector<FormSetGuidEntry>& form_sets) {
  auto entries = ReadList(blob, list_offset);
  if (!entries) return entries.status();
  if (entries->empty()) return Status::kSuccess;
  auto reader = RecordAt(blob, list_offset, entries->front(), entries->size() * sizeof(FormSetGuidEntry));
  if (!reader) return kMalformed;
  for (size_t i = 0; i < entries->size(); ++i) {
    FormSetGuidEntry entry;
    entry.guid = *reader->Read<efi::Guid>();
    entry.class_id = *reader->Read<uint16_t>();
    entry.subclass = *reader->Read<uint16_t>();
    form_sets.push_back(entry);
  }
  return Status::kSuccess;
}
static_assert(sizeof(FormSetGuidEntry) == 20);

}  // namespace

Result<std::unique_ptr<EngineTables>> EngineTables::Parse(ByteView bytes) {
  const ByteReader blob(bytes);
  auto guid = blob.At(kOwnFormSetGuidOffset, sizeof(efi::Guid));
  auto header = blob.At(kTableOffsetsOffset, sizeof(TableOffsets));
  if (!guid || !header) return kMalformed;
  const TableOffsets offsets = *header->Read<TableOffsets>();

  auto tables = std::make_unique<EngineTables>();
  tables->own_form_set_guid_ = *guid->Read<efi::Guid>();

  auto screen = blob.At(uint64_t{offsets.screen_text_ids} + kScreenTitleBarOffset, 4);
  if (!screen) return kMalformed;
  tables->screen_text_ids_.title_bar = *screen->Read<uint16_t>();
  tables->screen_text_ids_.menu_bar = *screen->Read<uint16_t>();

  KOVA_TRY(ReadPages(blob, offsets, tables->static_));
  KOVA_TRY(ReadVariables(blob, offsets.variable_list, tables->static_.variables));
  KOVA_TRY(ReadConditionGuids(blob, offsets.condition_guid_list, tables->condition_guids_));
  KOVA_TRY(ReadFormSets(blob, offsets.form_set_guid_list, tables->static_.form_sets));

  if (offsets.condition_guid_list < offsets.static_package_sizes) return kMalformed;
  auto sizes = blob.At(offsets.static_package_sizes, offsets.condition_guid_list - offsets.static_package_sizes);
  if (!sizes) return kMalformed;
  while (auto row = sizes->ReadReader(kPackageSizeRow)) tables->static_package_sizes_.push_back(*row->Read<uint32_t>());

  return tables;
}

void EngineTables::InstallMergedTables(std::unique_ptr<TableSet> merged) {
  merged_ = std::move(merged);
  current_ = merged_ ? merged_.get() : &static_;
}

void EngineTables::ReleaseMergedTables() { InstallMergedTables(nullptr); }

namespace {
std::unique_ptr<EngineTables> Tables;
}  // namespace

EngineTables* GetEngineTables() { return Tables.get(); }

void SetEngineTables(std::unique_ptr<EngineTables> tables) { Tables = std::move(tables); }

Result<const PageRecord*> PageRecordAt(uint32_t page_id) {
  const EngineTables* tables = GetEngineTables();
  if (!tables) return Status::kNotReady;
  const auto pages = tables->pages();
  if (page_id >= pages.size()) return Status::kInvalidParameter;
  return &pages[page_id];
}

bool IsModalPage(uint32_t page_id) {
  const auto page = PageRecordAt(page_id);
  return page && (*page)->is_modal();
}

}  // namespace kova::engine
