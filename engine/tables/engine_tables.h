#pragma once
// The engine's tables: the pages, questions, variables and form sets that the setup data describes. They are read
// once from the setup-data blob into the types below; the form-package parser later installs merged copies that add
// the questions of other drivers' forms, and can put the static ones back.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/base.h"

namespace kova::engine {

using HiiHandleValue = uint64_t;

// A page whose package list was removed, until the package-list updates are finished.
inline constexpr HiiHandleValue kRemovedPageHandle = 0xFFFF;

struct PageRecord {
  static constexpr uint32_t kNotATab = 0x01;
  static constexpr uint32_t kModal = 0x10;
  static constexpr uint32_t kDriverPage = 0x20;
  static constexpr uint32_t kFromFormMap = 0x40;

  HiiHandleValue hii_handle = 0;  // 0 for a page without a package list
  uint16_t form_set_index = 0;
  uint16_t form_id = 0;
  uint16_t title_bar_string_id = 0;  // 0: the default of ScreenTextIds
  uint16_t title_string_id = 0;
  uint16_t page_id = 0;
  uint16_t parent_page_id = 0;  // 0: a top-level page
  uint32_t flags = 0;
  std::vector<uint32_t> controls;  // positions in the control table of the same generation

  bool is_modal() const { return (flags & kModal) != 0; }
};

// What a control record stands for: the key of the text-mode control classes and what the front ends read to
// choose a widget. Checks and rules are records of their own, with the question id of the question they serve.
namespace control_type {
inline constexpr uint16_t kNone = 0;  // no control of its own; the text-mode frames count and skip it
inline constexpr uint16_t kSubmenu = 1;
inline constexpr uint16_t kLabel = 2;
inline constexpr uint16_t kText = 3;
inline constexpr uint16_t kDate = 4;
inline constexpr uint16_t kTime = 5;
inline constexpr uint16_t kSelection = 6;
inline constexpr uint16_t kSubtitle = 8;
inline constexpr uint16_t kInconsistentIf = 9;
inline constexpr uint16_t kCheckbox = 10;
inline constexpr uint16_t kNumeric = 11;
inline constexpr uint16_t kPassword = 13;
inline constexpr uint16_t kMenu = 14;
inline constexpr uint16_t kOrderedList = 15;
inline constexpr uint16_t kString = 19;
inline constexpr uint16_t kNoSubmitIf = 22;
inline constexpr uint16_t kAction = 27;
inline constexpr uint16_t kResetButton = 28;
inline constexpr uint16_t kRule = 29;
inline constexpr uint16_t kPageLink = 30;
inline constexpr uint16_t kSwitch = 31;  // a check box drawn as a switch
}  // namespace control_type

struct ControlRecord {
  static constexpr uint32_t kInUse = 0x01;
  static constexpr uint32_t kResetRequired = 0x08;
  static constexpr uint32_t kReadOnly = 0x10;
  static constexpr uint32_t kInteractive = 0x20;
  static constexpr uint32_t kDefaultByExpression = 0x40;
  static constexpr uint32_t kRefreshMask = 0xFF00;
  static constexpr uint32_t kHasRefreshGroup = 0x10000;
  static constexpr uint32_t kHasStorageExpressions = 0x20000;
  static constexpr uint16_t kNoDestination = 0xFFFF;

  struct Default {
    uint16_t default_id;
    Bytes value;
  };

  HiiHandleValue hii_handle = 0;  // 0: a free record
  uint32_t variable_index = 0;
  uint16_t question_id = 0;  // for a rule, the rule id
  uint16_t device_path_string_id = 0;
  uint16_t reference_question_id = 0;
  uint16_t control_type = 0;  // 12 bits
  uint16_t page_id = 0;
  uint16_t destination_page_id = kNoDestination;
  uint32_t flags = 0;
  uint16_t help_string_id = 0;
  uint16_t list_key = 0;
  uint16_t ordinal = 0;  // unique in its form and stable across builds; favourites store it
  uint16_t instance = 0;
  uint64_t question_offset = 0;   // of the question's opcode in its form package
  uint64_t condition_offset = 0;  // of the first enclosing condition, from the question; 0 for none
  // In the merged tables: the question's opcode and its first enclosing condition inside the validated copy of the
  // form package that the parser keeps for the record's package list; null for none.
  const uint8_t* question = nullptr;
  const uint8_t* condition = nullptr;
  uint16_t width = 0;
  uint16_t prompt_string_id = 0;
  Bytes manufacturing_default;
  Bytes standard_default;
  std::vector<Default> defaults;
};

struct VariableRecord {
  static constexpr uint32_t kDefaultAttributes = 7;  // non-volatile, boot-service and runtime access
  static constexpr uint32_t kResetRequestStore = 0xF017;
  static constexpr uint32_t kNeverWritten = 0x02;
  static constexpr uint32_t kCacheOnly = 0x04;
  static constexpr uint32_t kEfiVarStore = 0x1000;
  static constexpr uint32_t kNameValueVarStore = 0x2000;
  static constexpr size_t kMaxNameLength = 39;

  efi::Guid vendor_guid{};
  std::u16string name;
  uint32_t attributes = 0;  // 0 until the variable is first read
  uint32_t varstore_id = 0;
  uint32_t flags = 0;
  uint16_t var_store_info = 0;
  HiiHandleValue hii_handle = 0;
  uint16_t size = 0;
};

struct FormSetGuidEntry {
  efi::Guid guid{};
  uint16_t class_id = 0;
  uint16_t subclass = 0;
};

// A question that the engine treats specially, named by the GUID of its variable.
struct ConditionGuidEntry {
  static constexpr size_t kPathListLength = 64;
  efi::Guid variable_guid{};
  std::u16string path_list;
  uint32_t flags = 0;
  uint32_t kind = 0;
};

// The engine's default screen texts, as string ids of its own package.
struct ScreenTextIds {
  uint16_t title_bar = 0;  // for a page that names no title-bar text
  uint16_t menu_bar = 0;   // for a page that names no title
};

// One generation of the page, control, variable and form-set tables.
struct TableSet {
  std::vector<PageRecord> pages;
  // A deque, so that records keep their addresses while the parser appends: the front end and running walks
  // point to them.
  std::deque<ControlRecord> controls;
  std::vector<VariableRecord> variables;
  std::vector<FormSetGuidEntry> form_sets;
};

class EngineTables {
 public:
  // Tables without pages, questions or variables.
  EngineTables() = default;

  // Reads the blob (the bytes after its identifying GUID). Fails with EFI_VOLUME_CORRUPTED when a table lies
  // outside it or a record is cut short.
  static Result<std::unique_ptr<EngineTables>> Parse(ByteView blob);

  const efi::Guid& own_form_set_guid() const { return own_form_set_guid_; }
  ScreenTextIds& screen_text_ids() { return screen_text_ids_; }
  const ScreenTextIds& screen_text_ids() const { return screen_text_ids_; }

  // The tables read from the blob; only the form-package parser reads their controls.
  const TableSet& static_tables() const { return static_; }
  std::span<const ConditionGuidEntry> condition_guids() const { return condition_guids_; }
  std::span<const uint32_t> static_package_sizes() const { return static_package_sizes_; }

  // The tables in use: the static ones until the parser installs merged ones. The current controls exist only
  // while merged tables are installed.
  std::span<const PageRecord> pages() const { return current_->pages; }
  std::span<const VariableRecord> variables() const { return current_->variables; }
  std::span<const FormSetGuidEntry> form_sets() const { return current_->form_sets; }
  const std::deque<ControlRecord>* controls() const { return merged_ ? &merged_->controls : nullptr; }
  TableSet* merged_tables() { return merged_.get(); }

  void InstallMergedTables(std::unique_ptr<TableSet> merged);
  void ReleaseMergedTables();

 private:
  efi::Guid own_form_set_guid_{};
  ScreenTextIds screen_text_ids_;
  TableSet static_;
  std::vector<ConditionGuidEntry> condition_guids_;
  std::vector<uint32_t> static_package_sizes_;
  std::unique_ptr<TableSet> merged_;
  const TableSet* current_ = &static_;
};

// The tables of the running driver; null until the setup data is parsed.
EngineTables* GetEngineTables();
void SetEngineTables(std::unique_ptr<EngineTables> tables);

// The current page list's record of a page: EFI_NOT_READY without tables, EFI_INVALID_PARAMETER for an id that is
// not below the count.
Result<const PageRecord*> PageRecordAt(uint32_t page_id);

// False also before the setup data is read.
bool IsModalPage(uint32_t page_id);

}  // namespace kova::engine
