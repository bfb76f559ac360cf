#pragma once
// The form-package parser: reads the form sets that drivers register in the HII database, decides which the setup
// data already describes, and keeps the merged page, control, variable and form-set tables that the rest of the
// engine reads. Package lists that come and go while setup runs are queued by a package notification and applied
// by the main loop (DrainPendingFormUpdates).

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/ifr/form_package.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_package.h"
#include "platform/event.h"

namespace kova::engine {

// What the parser needs of the front end, the variable cache and the error box; the driver connects them.
struct FormParserSeams {
  // The page under which the top-level forms of other drivers' form sets go.
  uint16_t (*driver_page_parent)() = nullptr;
  // A page of a removed package list: the front end drops its page node (and notes when it is the one shown).
  void (*page_removed)(const PageRecord& page) = nullptr;
  // After a re-parse: the front end re-points its page nodes at the current records.
  void (*rebind_form_items)() = nullptr;
  // The variable list changed its length: the cache and the defaults copies follow.
  void (*variable_count_changed)(size_t old_count, size_t new_count) = nullptr;
  void (*grow_variable_cache)(HiiHandleValue handle, size_t old_count) = nullptr;
  void (*refresh_cache_entry)(uint32_t index) = nullptr;
  void (*show_unrecoverable_error)(std::u16string_view message) = nullptr;
};
const FormParserSeams& GetFormParserSeams();
void SetFormParserSeams(const FormParserSeams& seams);

// The running SendForm call, as Form Browser 2 sets it.
struct FormBrowserSession {
  bool active = false;
  std::vector<efi::HiiHandle> handles;  // the package lists it asked for; empty: all
  std::optional<efi::Guid> form_set;    // the form set it asked for
};
FormBrowserSession& GetFormBrowserSession();

// One package list that takes part in setup.
struct PackageListItem {
  std::shared_ptr<const FormPackage> package;  // null for the root item and for a removed list
  HiiHandleValue handle = 0;
  uint16_t class_id = 0;
  uint16_t subclass = 0;
  uint64_t size = 0;
  bool parsed = false;
};

// The first forms package of a package list when it begins with FORM_SET and is well formed; null otherwise.
std::shared_ptr<const FormPackage> FindFormSetInPackageList(ByteView package_list);
// The same for a registered package list, exported from the HII database.
std::shared_ptr<const FormPackage> FindFormSetInPackageList(efi::HiiHandle handle);

// A queued notice of a package list's forms.
struct PendingFormUpdate {
  enum class Kind : uint64_t { kNew = 1, kRemove = 2, kAdd = 8 };
  HiiHandleValue handle = 0;
  Kind kind = Kind::kNew;
  std::shared_ptr<const FormPackage> package;  // NEW and ADD: the form set when the notice came
};

class FormParser {
 public:
  static constexpr std::u16string_view kDynamicPageCountName = u"DynamicPageCount";
  static constexpr efi::Guid kDynamicPageCountGuid = {
      0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}};
  static constexpr uint32_t kDynamicPageCountIndex = 18;
  static constexpr size_t kMaxVariables = 299;
  static constexpr size_t kMaxControls = 0xFFFD;

  explicit FormParser(EngineTables& tables);
  ~FormParser();
  FormParser(const FormParser&) = delete;
  FormParser& operator=(const FormParser&) = delete;

  // Registers the package notifications, reads every package list's form set and builds the merged tables.
  Status InitDynamicParsing();
  // The same from package lists already read (handle, form set); no notifications.
  Status BuildTables(const std::vector<std::pair<HiiHandleValue, std::shared_ptr<const FormPackage>>>& lists);
  // Frees the merged tables and puts the static ones back; unregisters the notifications.
  void ResetToStaticTables();

  Status AddDynamicPackageList(HiiHandleValue handle, std::shared_ptr<const FormPackage> package);
  Status RemoveDynamicPackageList(HiiHandleValue handle);
  Status FinishPackageListUpdates();

  // The queue: filled by the notification, applied by the main loop once a pass.
  Status QueueFormUpdate(PendingFormUpdate update);
  void CoalescePendingFormUpdates();
  void DrainPendingFormUpdates();
  void DiscardPendingFormUpdates();
  const std::list<PendingFormUpdate>& pending_updates() const { return queue_; }
  bool forms_changed() const { return forms_changed_; }

  // Lookups on the merged tables.
  size_t FindPackageListItem(const efi::Guid& form_set, uint16_t class_id, uint16_t subclass, uint16_t form_id) const;
  std::optional<uint16_t> FindPageByFormSetAndFormId(const efi::Guid& form_set, uint16_t form_id) const;
  std::optional<uint32_t> FindVariableByVarStoreId(uint32_t varstore_id, const ControlRecord& control) const;
  // The form package that holds a record's opcodes; null for the root item.
  std::shared_ptr<const FormPackage> PackageOf(HiiHandleValue handle) const;
  // The bytes that hold the record's question and condition (its form package, or the root page's own entries);
  // nothing for a record without opcodes.
  std::optional<ByteView> OpcodeBytesOf(const ControlRecord& control) const;

  const std::vector<PackageListItem>& rows() const { return rows_; }
  uint64_t dynamic_page_count() const { return dynamic_page_count_; }

  // Controls whose refresh group was signalled since the last call; the main loop re-reads them.
  std::vector<uint32_t> TakeSignalledRefreshControls();
  void CloseRefreshGroups();

 private:
  struct FormMapRow {
    uint16_t form_id;
    uint16_t parent;
    uint16_t page;
  };
  struct VarStoreMapNode {
    uint32_t varstore_id;
    uint32_t index;
    HiiHandleValue handle;
  };
  struct RefreshGroup {
    ScopedEvent event;
    uint32_t control;
    bool signalled = false;
  };
  struct FormSetState;
  struct QuestionFacts;
  struct FormWalk;

  TableSet& work() { return *tables_.merged_tables(); }

  Status ParseFormSetPackage(size_t row);
  Status ReparsePackageList(size_t row);
  const uint8_t* ParseFormOpcodes(FormSetState& state, const uint8_t* form, PageRecord& page, Status& status);
  void ParseStatement(FormSetState& state, FormWalk& walk, const uint8_t* op, PageRecord& page, Status& status);
  void AppendCheckRecords(FormWalk& walk, const uint8_t* statement, PageRecord& page, uint16_t question_id);
  QuestionFacts ParseQuestionScope(FormSetState& state, const uint8_t* op, const uint8_t* condition);
  void ParseVarStoreOpcode(FormSetState& state, const uint8_t* op);
  void BuildFormMap(FormSetState& state, const uint8_t* form_set, uint16_t first_page);
  uint32_t VariableIndexForQuestion(FormSetState& state, const uint8_t* op);
  uint16_t FindOrAddFormSetGuid(const efi::Guid& guid, uint16_t class_id, uint16_t subclass);
  std::optional<uint32_t> FindSetupVarStore(const efi::Guid& guid) const;

  uint32_t AppendControlRecord(ControlRecord record);
  void AppendPageRecord(PageRecord page);
  bool ReusePageSlot(PageRecord& page);
  uint32_t AppendVariableRecord(VariableRecord record);
  void AppendRootEntry(HiiHandleValue handle, uint16_t destination, const uint8_t* question);
  Status CreateRefreshGroupEvent(uint32_t control, const efi::Guid& group);
  void CloseRefreshGroupsOf(HiiHandleValue handle);

  void StaticPagePass();
  void ResolveAllRefTargets();
  void ResolveRefTarget(PageRecord& page, ControlRecord& control);
  std::optional<uint16_t> PageByDevicePath(HiiHandleValue package_list, uint16_t string_id) const;
  void ReadFormSetClass(PackageListItem& row) const;
  void WriteDynamicPageCount();
  void NoteVariableCount(size_t old_count);
  void Warn(std::u16string_view message) const;

  EngineTables& tables_;
  std::vector<PackageListItem> rows_;  // the last row is the root item
  Bytes root_package_;
  // Room for nine promoted references of 15 bytes each.
  std::array<uint8_t, size_t{9} * 15> promoted_ref_slots_{};
  size_t promoted_slots_used_ = 0;
  std::vector<efi::Guid> static_page_form_set_guids_;
  uint32_t root_menu_entry_count_ = 0;
  uint64_t dynamic_page_count_ = 0;
  // Records that a removed list left free; a re-parse takes them again before the table grows. Records with handle
  // 0 that were never a removed list's (the board's own pages) are not among them.
  std::vector<uint32_t> free_controls_;
  // Packages that records may still point into, kept until the tables are released.
  std::vector<std::shared_ptr<const FormPackage>> retired_packages_;
  std::list<RefreshGroup> refresh_groups_;
  std::vector<efi::Handle> notifications_;
  // The form set being parsed, whose form map follows a page that takes a removed page's slot.
  FormSetState* pending_form_map_ = nullptr;
  // The package being parsed: the records made from it also carry their opcodes' offsets in it.
  const FormPackage* parsing_package_ = nullptr;

  // Removal state of the update queue.
  bool reparse_ = false;
  std::optional<HiiHandleValue> pending_removal_;
  std::list<PendingFormUpdate> queue_;
  bool forms_changed_ = false;
};

// The text of the device path of the driver that registered a package list; nothing when it has none.
std::optional<std::u16string> PackageListDevicePathText(HiiHandleValue package_list);

// The parser of the running driver; null until setup first parses.
FormParser* GetFormParser();
FormParser& EnsureFormParser();
// Puts the static tables back and frees everything the parser holds (driver clean-up).
void ReleaseFormParser();
void CloseParserRefreshGroups();

}  // namespace kova::engine
