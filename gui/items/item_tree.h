#pragma once
// The item tree: the model of every graphical page. Each node says what it shows (its descriptor), which widget
// class shows it, how that widget is styled and what must be redone on it (its dirty level). Widgets are made from
// the tree by the widget factory; code changes descriptors or values, raises dirty levels, and the dirty pass brings
// the widgets up to date.
//
// The tree knows item kinds in general: engine items (a question or a form page of the engine's tables) follow the
// rules here; a static item takes its text, commit, cancel, tick and notices from the behaviour its page handed in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_package.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/view.h"

namespace kova::gui {

enum class ItemKind : uint32_t { kEngine = 0x1000, kStatic = 0x1001 };

// What an item is; selects its text, state, focus and value rules.
namespace item_code {
inline constexpr uint32_t kArrowImage = 0;
inline constexpr uint32_t kPromptCell = 0x10000;
inline constexpr uint32_t kValueCell = 0x10002;
inline constexpr uint32_t kFormLink = 0x10004;
inline constexpr uint32_t kFramePart = 0x1000F;
inline constexpr uint32_t kFormPage = 0x10010;
inline constexpr uint32_t kPageBody = 0x10011;
inline constexpr uint32_t kRow = 0x10012;
inline constexpr uint32_t kFixedText = 0x10013;
inline constexpr uint32_t kFrameRoot = 0x10014;
inline constexpr uint32_t kFixedTextAction = 0x10015;
inline constexpr uint32_t kBackButton = 0x10018;
inline constexpr uint32_t kHardwareMonitor = 0x10019;
inline constexpr uint32_t kHandlerButton = 0x10028;
inline constexpr uint32_t kRunTimeText = 0x10030;
// The network wizard's PPPoE account and password fields; a password box reports its text only for the latter.
inline constexpr uint32_t kNetworkAccount = 0x10039;
inline constexpr uint32_t kNetworkPassword = 0x1003A;
inline constexpr uint32_t kDialogRoot = 0x10100;
// A question named outside its form (a favourite, a row of the tree map): it shows, greys or hides as the
// question's conditions say.
inline constexpr uint32_t kFavoriteEntry = 0x41001;
}  // namespace item_code

// Pending widget work; a routine only raises a node's level.
namespace dirty {
inline constexpr uint8_t kClean = 0;
inline constexpr uint8_t kState = 1;
inline constexpr uint8_t kText = 2;
inline constexpr uint8_t kFull = 4;
inline constexpr uint8_t kRecreate = 8;
}  // namespace dirty

// Item style ids of engine items (the keys of the engine form style table).
namespace item_style {
inline constexpr uint32_t kRowPanel = 0x10000;
inline constexpr uint32_t kPrompt = 65537;
inline constexpr uint32_t kButtonPrompt = 65538;
inline constexpr uint32_t kCheckBox = 65540;
inline constexpr uint32_t kSubtitlePrompt = 65541;
inline constexpr uint32_t kTextPrompt = 65542;
inline constexpr uint32_t kTextValue = 65543;
inline constexpr uint32_t kCheckBoxPrompt = 65545;
inline constexpr uint32_t kOneOfSelector = 65546;
inline constexpr uint32_t kOneOfPrompt = 65547;
inline constexpr uint32_t kPasswordField = 65548;
inline constexpr uint32_t kDate = 65551;
inline constexpr uint32_t kTime = 65552;
inline constexpr uint32_t kBackRow = 65553;
inline constexpr uint32_t kEditBox = 65554;
inline constexpr uint32_t kSubtitleRow = 65568;
inline constexpr uint32_t kDateTimeRow = 65569;
inline constexpr uint32_t kReferenceRow = 65570;
inline constexpr uint32_t kSeparator = 30789;
}  // namespace item_style

struct ItemDescriptor;
struct ItemNode;

using WidgetActionCode = toolkit::WidgetActionCode;
using WidgetEventData = toolkit::WidgetEventData;

// The behaviour a page hands in for one of its static items. Every part is optional.
struct ItemBehaviour {
  // The item's display data (UTF-16 text with its terminator, or value bytes); none keeps the widget's data.
  std::function<std::optional<Bytes>(const ItemDescriptor&)> text;
  // A value committed or a button pressed.
  std::function<void(ItemDescriptor&, const WidgetEventData*)> commit;
  // ESC on the item; true when the page handled it.
  std::function<bool(ItemDescriptor&)> cancel;
  // The page's one-second tick.
  std::function<void(ItemDescriptor&)> tick;
  // Focus gained or lost, pointer entered or left.
  std::function<void(ItemDescriptor&, WidgetActionCode, const WidgetEventData*)> notice;
  // The constraint record of the item's storage kind (a list's entries, a field's range); none keeps the widget's.
  std::function<toolkit::ValueRecord(const ItemDescriptor&)> options;
  // A key that the widget did not consume; true when the page took it.
  std::function<bool(ItemDescriptor&, char16_t)> key;
  bool never_focusable = false;
  // A page's root: the page covers the screen's middle, where another module's hosted window would stand over it.
  bool covers_hosted_window = false;
};

// An engine question copied for one entry of the list that a dynamic question stands for: its own record and its
// own question opcode (with the entry's prompt, storage offset and options), and which entry of which list it is.
// The rows of the entry share it; it goes with them.
struct ControlClone {
  engine::ControlRecord record;
  Bytes opcodes;
  uint32_t kind = 0;   // the list's kind (boot-menu entry, language list, BBS group, driver form set, ...)
  uint32_t flags = 0;  // what the list's entry does (launch a file or a path, call the driver first)
  uint16_t index = 0;  // the entry
  // The list's record in the setup data (what its entries do), which lives as long as the engine's tables.
  const engine::ConditionGuidEntry* list = nullptr;
  // The question it was copied from (the copy may move to another package).
  engine::HiiHandleValue source_package = 0;
  uint16_t source_question = 0;
  uint16_t list_key = 0;
};

struct OneOfOption {
  efi::StringId string_id = 0;
  uint64_t value = 0;
};

struct OneOfOptionVector {
  std::vector<OneOfOption> options;
  efi::HiiHandle package = nullptr;
};

// What a node shows. Its address is the action id that its widget reports with every action; a descriptor that is
// gone is never reached through a stale id (DescriptorFromActionId).
struct ItemDescriptor {
  ItemDescriptor(ItemKind kind, uint32_t type_code);
  ~ItemDescriptor();
  ItemDescriptor(const ItemDescriptor&) = delete;
  ItemDescriptor& operator=(const ItemDescriptor&) = delete;

  uint64_t action_id() const { return reinterpret_cast<uintptr_t>(this); }
  bool is_engine() const { return kind == ItemKind::kEngine; }

  ItemKind kind;
  uint32_t type_code;
  // Engine items: the question of prompt and value cells and rows. The engine keeps its question records in place
  // while it parses; its page list may move, so form pages and bodies name their page by id.
  const engine::ControlRecord* control = nullptr;
  // An entry of a dynamic question: the copy that `control` points at.
  std::shared_ptr<const ControlClone> clone;
  std::optional<OneOfOptionVector> options;
  // Static items: the own string they show.
  efi::StringId string_id = 0;
  ItemBehaviour behaviour;
  uint8_t state = 0;  // 0 normal, 1 disabled, 2 hidden
  Bytes text;         // the last display data built
  uint8_t refresh_countdown = 0;
  uint8_t refresh_reload = 0;
  // Engine rows: run on activation and when the row gains (false) or loses (true) the focus.
  std::function<void(ItemDescriptor&, bool leaving)> row_callback;
  uint16_t page_id = 0;
  uint16_t form_id = 0;
  ItemNode* node = nullptr;
};

// The live descriptor behind an action id, or null.
ItemDescriptor* DescriptorFromActionId(uint64_t action_id);

struct ItemNode {
  std::unique_ptr<ItemDescriptor> descriptor;  // none for a pure layout node
  toolkit::WidgetValueKind value_kind = toolkit::WidgetValueKind::kNone;
  toolkit::ItemStorageKind storage_kind = toolkit::ItemStorageKind::kNone;
  uint32_t class_id = 0;
  // The widget's view and, when the widget is a control, the control. The parent view owns them; a bare screen view
  // (class 1007) is held here.
  toolkit::WeakRef<toolkit::CView> view;
  toolkit::WeakRef<toolkit::CControl> control;
  toolkit::Ref<toolkit::CView> owned_view;
  std::vector<toolkit::AttributeNode> attributes;
  uint8_t dirty = dirty::kFull;
  bool wants_action = false;
  uint32_t style_id = 0;
  uint32_t layout_id = 0;
  ItemNode* parent = nullptr;
  std::vector<std::unique_ptr<ItemNode>> children;

  // Links the node last under this one and returns it.
  ItemNode& Append(std::unique_ptr<ItemNode> child);
  // Unlinks a child and hands it back; none when it is not a child.
  std::unique_ptr<ItemNode> Remove(ItemNode& child);
  void Raise(uint8_t level) {
    if (level > dirty) dirty = level;
  }
  bool HasWidget() const { return view.get() != nullptr; }
  // Makes the descriptor and links it back to this node.
  ItemDescriptor& SetDescriptor(std::unique_ptr<ItemDescriptor> d);
};

std::unique_ptr<ItemNode> MakeNode(uint32_t class_id, uint32_t style_id);

// Searches. FindNodeById never answers the root itself.
ItemNode* FindNodeById(ItemNode& root, uint32_t style_id);
ItemNode* FindNodeByLayoutId(ItemNode& root, uint32_t layout_id);
ItemNode* FindNodeByDescriptor(const ItemDescriptor* descriptor, ItemNode& root);
// The page body of a form page: the node itself, or the first body below whose widget is missing or visible.
ItemNode* FindFocusableNode(ItemNode& node);
template <typename Visit>
void ForEachNode(ItemNode& root, Visit visit) {
  visit(root);
  for (auto& child : root.children) ForEachNode(*child, visit);
}

// Item rules.
uint8_t GetItemState(const ItemDescriptor* descriptor);
bool IsItemFocusable(const ItemNode& node);
// The display data of an item; none when there is none to show.
std::optional<Bytes> BuildItemStrings(ItemDescriptor& descriptor);
// The constraint record of the node's storage kind.
toolkit::ValueRecord BuildItemOptions(ItemNode& node);
void BuildOneOfOptionVector(ItemDescriptor& descriptor);
// Whether a question deletes boot or driver options; its options are then the options that can be deleted.
bool IsOptionDeletion(const engine::ControlRecord& control);
// UTF-16 text with its terminator, as items carry it.
Bytes TextBytes(std::u16string_view text);

// The view that holds the key focus (containers note themselves as the last focused view on the way up, so that
// one names a container, not the focused item).
toolkit::CView* FocusedView();
// Whether a view and all its ancestors are visible.
bool IsShown(const toolkit::CView* view);
// Adds the node's widget to the focus order when it takes focus and is shown.
void RegisterShownFocus(ItemNode& node);
void ApplyItemState(ItemNode& node);
void ApplyItemText(ItemNode& node);
void ApplyItemFocusable(ItemNode& node);
void RefreshItemWidget(ItemNode& node);
// Carries out and clears the dirty levels of a subtree.
void ApplyItemDirtyLevel(ItemNode& node);

// Refresh routines.
void RefreshSubtreeText(ItemNode& node);
void RefreshRowItems(ItemNode& row, bool with_prompts);
void RefreshPageRows(ItemNode& node);
void MarkOptionItemsDirty(ItemNode& node);
void MarkNumericItemsDirty(ItemNode& node);

// The front end's shared state.
struct FrontEndState;
FrontEndState& GetFrontEnd();
struct FrontEndState {
  ItemNode* shown_page = nullptr;
  ItemNode* setup_page = nullptr;
  ItemNode* current_form_page = nullptr;
  const ItemDescriptor* focused_descriptor = nullptr;
  bool reset_requested = false;
  bool rebuild_all = false;
  bool in_change = false;
  bool fresh_page = false;
  bool page_tick_on = true;
  bool modal_popup = false;
  // Set when a page's dynamic rows were rebuilt: opening a form then focuses the item remembered for it.
  bool restore_focus_pending = false;
  // Set while the rows of a delete-option question are refreshed.
  bool boot_list_refresh = false;
  // Set while code (not the user) moves the key focus, so that focus notices do not act as choices.
  bool focus_by_code = false;
};

// Marks the focus changes of a scope as made by code.
class FocusByCode {
 public:
  FocusByCode() : was_(GetFrontEnd().focus_by_code) { GetFrontEnd().focus_by_code = true; }
  ~FocusByCode() { GetFrontEnd().focus_by_code = was_; }
  FocusByCode(const FocusByCode&) = delete;
  FocusByCode& operator=(const FocusByCode&) = delete;

 private:
  bool was_;
};
}  // namespace kova::gui
