/*
 * Keeps the tree of item nodes in step with the engine's questions: it reads a question's stored
 * value, strings, options and condition and hands them to the toolkit widgets. Changes are first
 * noted as a dirty level on a node; ApplyItemDirtyLevel then walks the tree, clears each level and
 * does the widget work that belongs to it. The refresh functions rebuild texts and states and
 * raise those levels. Building the text of a one-of can also write to the variable cache, because
 * a stored value that fits no option is replaced on the way.
 */
#include "gui/items/item_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"
#include "gui/items/widget_factory.h"
#include "post/boot/boot_option_lists.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

using toolkit::ItemStorageKind;
using toolkit::WidgetValueKind;
namespace ct = engine::control_type;

// The set is allocated on first use and never freed, so a descriptor destroyed during program exit
// can still erase its id from it.
std::unordered_set<uint64_t>& LiveDescriptors() {
  static auto* live = new std::unordered_set<uint64_t>();
  return *live;
}

efi::HiiHandle PackageOf(const engine::ControlRecord& control) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle));
}

uint8_t OpcodeOf(const engine::ControlRecord& control) { return control.question != nullptr ? control.question[0] : 0; }

bool IsReadOnly(const engine::ControlRecord& control) {
  return (control.flags & engine::ControlRecord::kReadOnly) != 0;
}

// The low seven bits of an IFR opcode's second byte are its length; the top bit is the scope flag
// and is masked off. A two-byte field at offset 6 therefore needs a length of at least 8. A null
// or too short opcode gives kNoString, which PackageString turns into no text. The copy by memcpy
// allows for fields at odd addresses.
uint16_t ReadU16At(const uint8_t* op, size_t offset) {
  if (op == nullptr || (op[1] & 0x7F) < offset + 2) return engine::kNoString;
  uint16_t v;
  std::memcpy(&v, op + offset, sizeof v);
  return v;
}

std::optional<Bytes> OwnString(efi::StringId id) {
  if (id == 0 || id == engine::kNoString) return std::nullopt;
  auto text = engine::FetchHiiString(engine::kOwnPackageList, id);
  if (!text) return std::nullopt;
  return TextBytes(*text);
}

std::optional<Bytes> PackageString(efi::HiiHandle package, efi::StringId id) {
  if (id == 0 || id == engine::kNoString) return std::nullopt;
  auto text = engine::FetchHiiString(package, id);
  if (!text) return std::nullopt;
  return TextBytes(*text);
}

// The engine question that decides an item's state, or none.
const engine::ControlRecord* StateQuestion(const ItemDescriptor& d) {
  // Tested before is_engine, so a favourite entry follows the state of its question whether or not
  // it counts as an engine item.
  if (d.type_code == item_code::kFavoriteEntry) return d.control;
  if (!d.is_engine()) return nullptr;
  switch (d.type_code) {
    case item_code::kPromptCell:
    case item_code::kValueCell:
    case item_code::kRow:
      return d.control;
    default:
      return nullptr;
  }
}

// A question's prompt; a heading's title; a text statement's first string (statements carry their prompt where
// questions do, without a question header).
std::optional<Bytes> PromptText(const engine::ControlRecord& control) {
  const efi::HiiHandle package = PackageOf(control);
  const uint8_t op = OpcodeOf(control);
  if (op == engine::ifr::kSubtitle) return PackageString(package, engine::IfrTitleToken(control.question));
  if (control.control_type == ct::kText) {
    if (op != engine::ifr::kText) return std::nullopt;
    return PackageString(package, ReadU16At(control.question, engine::ifr::kPromptField));
  }
  return PackageString(package, engine::IfrPromptToken(control.question));
}

// The raw bytes at the question's full width. A question without a width, or one the cache cannot
// read, gives no value, and the callers then leave the old text in place.
std::optional<Bytes> StoredBytes(const engine::ControlRecord& control) {
  const uint16_t width = engine::ControlValueWidth(control);
  if (width == 0) return std::nullopt;
  Bytes value(width);
  if (IsError(engine::CacheGetBytes(control.variable_index, engine::IfrVarOffset(control), value))) {
    return std::nullopt;
  }
  return value;
}

// Reads the bytes as little-endian: 34 12 gives 0x1234. Bytes after the eighth are ignored.
uint64_t ValueOf(ByteView bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

// The reverse of ValueOf: 0x1234 at width 4 gives 34 12 00 00. A width above 8 is filled up with
// zeros, which also keeps the shift below 64 bits.
Bytes BytesOf(uint64_t value, size_t width) {
  Bytes out(width);
  for (size_t i = 0; i < width && i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

// The index of the option a one-of shows. A stored value that matches no option is repaired in the cache: to the
// standard default when an option has it, else to the smallest option value, at the question's full width.
std::optional<uint64_t> OneOfSelection(ItemDescriptor& d) {
  const engine::ControlRecord& control = *d.control;
  const auto condition = engine::GetControlCondition(control);
  // A question that is neither normal nor grayed out leaves here, before the repair below, so its
  // stored value is not changed while it is hidden.
  if (condition != engine::ControlCondition::kNormal && condition != engine::ControlCondition::kGrayedOut) {
    return std::nullopt;
  }
  const uint16_t width = std::max<uint16_t>(engine::ControlValueWidth(control), 1);
  Bytes stored(width);
  const size_t offset = engine::IfrVarOffset(control);
  (void)engine::CacheGetBytes(control.variable_index, offset, stored);
  BuildOneOfOptionVector(d);
  // A reference into the descriptor's own vector: nothing below may call BuildOneOfOptionVector
  // again while it is in use.
  const auto& options = d.options->options;
  // A shift by 64 bits is undefined, so widths of 8 and more take the full mask directly. Width 1
  // gives 0xFF and width 2 gives 0xFFFF.
  const uint64_t mask = width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  const uint64_t value = ValueOf(stored) & mask;
  const auto index_of = [&](uint64_t v) -> std::optional<size_t> {
    for (size_t i = 0; i < options.size(); ++i) {
      // Both sides are cut to the question's width, so option bits that the variable cannot store
      // do not prevent a match. Of several equal options the first one wins.
      if ((options[i].value & mask) == (v & mask)) return i;
    }
    return std::nullopt;
  };
  const bool order_list = control.variable_index == engine::variable_index::kBootOrder ||
                          control.variable_index == engine::variable_index::kDriverOrder;
  const bool delete_list = IsOptionDeletion(control);
  std::optional<size_t> chosen = index_of(value);
  // An order list without a match shows its first option. Setting chosen here also skips the
  // repair, which would otherwise overwrite the start of the stored order with a single option
  // value.
  if (!chosen && order_list) chosen = 0;
  if (!chosen && !options.empty()) {
    if (!control.standard_default.empty()) {
      Bytes fallback(width);
      if (!IsError(engine::CacheGetBytes(control.variable_index, offset, fallback, true))) {
        // The default is taken only when it matches an option and the write succeeds; in every
        // other case chosen stays empty and the smallest option is used.
        if (auto i = index_of(ValueOf(fallback));
            i && !IsError(engine::CacheSetBytes(control.variable_index, offset, BytesOf(options[*i].value, width)))) {
          chosen = i;
        }
      }
    }
    if (!chosen) {
      size_t smallest = 0;
      for (size_t i = 1; i < options.size(); ++i) {
        // The comparison is strict, so the first of equal values stays. With options 3, 1, 2, a
        // stored 7 and no default, index 1 is chosen and the value 1 is written.
        if ((options[i].value & mask) < (options[smallest].value & mask)) smallest = i;
      }
      (void)engine::CacheSetBytes(control.variable_index, offset, BytesOf(options[smallest].value, width));
      chosen = smallest;
    }
  }
  // A deletion list shows its first entry whatever value is stored, since its options change with
  // each deletion.
  if (delete_list) chosen = 0;
  // With no options at all nothing was chosen, and the index falls back to 0.
  return chosen.value_or(0);
}

// The meaning of the bytes depends on the control type: a text is UTF-16 with its terminator, a
// date or time is a whole efi::Time, a one-of is the index of its option in eight bytes, and the
// other stored types are the raw variable bytes. A widget has to be given the value kind that
// fits.
std::optional<Bytes> ValueText(ItemDescriptor& d) {
  const engine::ControlRecord& control = *d.control;
  switch (control.control_type) {
    case ct::kText:
      if (OpcodeOf(control) != engine::ifr::kText) return std::nullopt;
      return PackageString(PackageOf(control), ReadU16At(control.question, 6));
    case ct::kDate:
    case ct::kTime: {
      auto time = engine::ReadDateTimeQuestion(control);
      if (!time) return std::nullopt;
      Bytes out(sizeof(efi::Time));
      std::memcpy(out.data(), &*time, sizeof(efi::Time));
      return out;
    }
    case ct::kSelection: {
      auto index = OneOfSelection(d);
      if (!index) return std::nullopt;
      return BytesOf(*index, 8);
    }
    case ct::kCheckbox:
    case ct::kNumeric:
    case ct::kString:
      return StoredBytes(control);
    case ct::kPassword:
      // Zeros only, without reading the cache, so the stored password never reaches the widget.
      // Two bytes are the least, enough for one UTF-16 terminator.
      return Bytes(std::max<uint16_t>(engine::ControlValueWidth(control), 2), 0);
    default:
      return std::nullopt;
  }
}

// A missing b counts as different.
bool SameData(const Bytes& a, const std::optional<Bytes>& b) { return b && a == *b; }

}  // namespace

// Registers the id under which widget actions refer to this descriptor; the destructor takes it
// out again. The id is the descriptor's address, so the object must stay where it was created.
ItemDescriptor::ItemDescriptor(ItemKind k, uint32_t code) : kind(k), type_code(code) {
  LiveDescriptors().insert(action_id());
}
ItemDescriptor::~ItemDescriptor() { LiveDescriptors().erase(action_id()); }

// Looks the number up before turning it into a pointer, so an action that arrives after its
// descriptor was destroyed yields null instead of a dangling pointer.
ItemDescriptor* DescriptorFromActionId(uint64_t action_id) {
  if (LiveDescriptors().count(action_id) == 0) return nullptr;
  return reinterpret_cast<ItemDescriptor*>(static_cast<uintptr_t>(action_id));
}

ItemNode& ItemNode::Append(std::unique_ptr<ItemNode> child) {
  child->parent = this;
  children.push_back(std::move(child));
  // The reference stays good when more children are added: the vector moves its unique_ptrs, not
  // the nodes they own.
  return *children.back();
}

// Searches the direct children only and hands the ownership to the caller; dropping the result
// destroys the whole subtree. Null means that the node is not a child of this one.
std::unique_ptr<ItemNode> ItemNode::Remove(ItemNode& child) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->get() == &child) {
      std::unique_ptr<ItemNode> out = std::move(*it);
      children.erase(it);
      return out;
    }
  }
  return nullptr;
}

ItemDescriptor& ItemNode::SetDescriptor(std::unique_ptr<ItemDescriptor> d) {
  // An earlier descriptor is destroyed here, and its action id stops resolving.
  descriptor = std::move(d);
  descriptor->node = this;
  return *descriptor;
}

std::unique_ptr<ItemNode> MakeNode(uint32_t class_id, uint32_t style_id) {
  auto node = std::make_unique<ItemNode>();
  node->class_id = class_id;
  node->style_id = style_id;
  return node;
}

// Searches depth first below root and does not test root itself, unlike FindNodeByLayoutId and
// FindNodeByDescriptor, which do.
ItemNode* FindNodeById(ItemNode& root, uint32_t style_id) {
  for (auto& child : root.children) {
    if (child->style_id == style_id) return child.get();
    if (ItemNode* found = FindNodeById(*child, style_id)) return found;
  }
  return nullptr;
}

ItemNode* FindNodeByLayoutId(ItemNode& root, uint32_t layout_id) {
  if (root.layout_id == layout_id) return &root;
  for (auto& child : root.children) {
    if (ItemNode* found = FindNodeByLayoutId(*child, layout_id)) return found;
  }
  return nullptr;
}

ItemNode* FindNodeByDescriptor(const ItemDescriptor* descriptor, ItemNode& root) {
  if (descriptor == nullptr) return nullptr;
  if (root.descriptor.get() == descriptor) return &root;
  for (auto& child : root.children) {
    if (ItemNode* found = FindNodeByDescriptor(descriptor, *child)) return found;
  }
  return nullptr;
}

ItemNode* FindFocusableNode(ItemNode& node) {
  // The node passed in is returned without a look at its visibility; only bodies found below it
  // are checked.
  if (node.descriptor && node.descriptor->type_code == item_code::kPageBody) return &node;
  for (auto& child : node.children) {
    ItemNode* body = FindFocusableNode(*child);
    if (body == nullptr) continue;
    // A body whose widget is hidden is passed over and the search goes on with the next sibling.
    // One without a widget is accepted, so the lookup also works before the widgets are made.
    if (!body->HasWidget() || body->view->IsVisible()) return body;
  }
  return nullptr;
}

// The size includes the terminator: "OK" gives 6 bytes. An empty text still gives 2, so the
// callers' empty() checks do not filter it out and it can clear a widget.
Bytes TextBytes(std::u16string_view text) {
  Bytes out((text.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(out.data(), text.data(), text.size() * sizeof(char16_t));
  return out;
}

// Gives 0 for normal, 1 for grayed and 2 for hidden. ApplyItemState casts the number to
// toolkit::ControlState, so the values have to match that enumeration. Items without a deciding
// question are normal.
uint8_t GetItemState(const ItemDescriptor* d) {
  if (d == nullptr) return 0;
  const engine::ControlRecord* control = StateQuestion(*d);
  if (control == nullptr) return 0;
  const auto condition = static_cast<uint8_t>(engine::GetControlCondition(*control));
  // 1 and 2 hide the question, 3 grays it; the check results (4, 5) leave it as it is.
  if (condition == 1 || condition == 2) return 2;
  if (condition == 3) return 1;
  // A favourite of a read-only question still leads to it.
  if (condition == 0) return IsReadOnly(*control) && d->type_code != item_code::kFavoriteEntry ? 1 : 0;
  return 0;
}

// For the front end's own items the widget class decides, unless the behaviour rules focus out.
// For engine items it is the cell and the question type: an action takes the focus on its prompt,
// a numeric on its value, while submenus and passwords pass both tests. Read-only questions take
// it in neither cell.
bool IsItemFocusable(const ItemNode& node) {
  const ItemDescriptor* d = node.descriptor.get();
  if (d == nullptr) return false;
  if (!d->is_engine()) {
    if (d->behaviour.never_focusable) return false;
    switch (node.class_id) {
      case widget_class::kPushButton:
      case widget_class::kCheckBox:
      case widget_class::kListBox:
      case widget_class::kEditBox:
      case widget_class::kOptionSelector:
      case widget_class::kActionListItem:
      case widget_class::kClock:
      case widget_class::kImageButton:
      case widget_class::kIconTextButton:
      case widget_class::kTreeNode:
        return true;
      default:
        return false;
    }
  }
  if (d->control == nullptr) return false;
  const uint16_t type = d->control->control_type;
  if (d->type_code == item_code::kPromptCell) {
    return !IsReadOnly(*d->control) && (type == ct::kSubmenu || type == ct::kPassword || type == ct::kAction);
  }
  if (d->type_code == item_code::kValueCell) {
    return !IsReadOnly(*d->control) && type != ct::kText && type != ct::kDate && type != ct::kTime &&
           type != ct::kSubtitle && type != ct::kAction;
  }
  return false;
}

bool IsOptionDeletion(const engine::ControlRecord& control) {
  return control.variable_index == engine::variable_index::kDeleteBootOption ||
         control.variable_index == engine::variable_index::kDeleteDriverOption;
}

void BuildOneOfOptionVector(ItemDescriptor& d) {
  // Cleared first, so a descriptor without a control ends with no options rather than those of an
  // earlier build.
  d.options.reset();
  if (d.control == nullptr) return;
  engine::IfrOptions list = engine::IfrOptionList(*d.control);
  // The deletion questions list the boot manager's options as they stand now (one went with each deletion).
  if (IsOptionDeletion(*d.control)) {
    const bool driver = d.control->variable_index == engine::variable_index::kDeleteDriverOption;
    if (const auto stream = post::BuildDeleteOptions(*d.control, driver)) {
      engine::ControlRecord generated = *d.control;
      // The copied record points into stream, which ends with this block, so the options have to
      // be read from it before the closing brace. The question's own record is not touched.
      // Without a stream the list read above stays.
      generated.question = stream->data();
      list = engine::IfrOptionList(generated);
    }
  }
  OneOfOptionVector vector;
  vector.package = list.package_list;
  // Strings and values are paired by index, and the shorter of the two sets the count.
  for (size_t i = 0; i < list.strings.size() && i < list.values.size(); ++i) {
    vector.options.push_back({list.strings[i], list.values[i]});
  }
  d.options = std::move(vector);
}

std::optional<Bytes> BuildItemStrings(ItemDescriptor& d) {
  if (!d.is_engine()) {
    if (d.behaviour.text) return d.behaviour.text(d);
    // Without a string id the low 16 bits of the type code serve as one: type code 0x10025 looks
    // up string 0x25 in the front end's own package.
    return OwnString(d.string_id != 0 ? d.string_id : static_cast<efi::StringId>(d.type_code & 0xFFFF));
  }
  if (d.control == nullptr) return std::nullopt;
  switch (d.type_code) {
    case item_code::kPromptCell:
      return PromptText(*d.control);
    case item_code::kValueCell:
      return ValueText(d);
    // Rows and pages carry no text of their own; their cells do.
    default:
      return std::nullopt;
  }
}

// Builds the record that tells a widget what it may accept: a length range, an option list or a
// numeric range, picked by the node's storage kind. An item's own options hook goes first, but
// only for items that are not the engine's. An empty record means that there is nothing to set.
toolkit::ValueRecord BuildItemOptions(ItemNode& node) {
  ItemDescriptor* d = node.descriptor.get();
  if (d == nullptr) return {};
  if (!d->is_engine() && d->behaviour.options) return d->behaviour.options(*d);
  const engine::ControlRecord* control = d->is_engine() ? d->control : nullptr;
  switch (node.storage_kind) {
    case ItemStorageKind::kTextLength: {
      // A page's own field may take a question's lengths (the password page's).
      const engine::ControlRecord* question = d->control;
      // Without a question the length is limited only by the 16-bit field.
      if (question == nullptr || question->question == nullptr) return toolkit::TextLengthRange{0, 0xFFFF};
      return toolkit::TextLengthRange{static_cast<uint16_t>(engine::IfrMinimum(question->question)),
                                      static_cast<uint16_t>(engine::IfrMaximum(question->question))};
    }
    case ItemStorageKind::kOptionList: {
      if (control == nullptr) return {};
      toolkit::OptionList list;
      // Rebuilt on each call, so the widget's list and the index from OneOfSelection come from the
      // same current options.
      BuildOneOfOptionVector(*d);
      for (const OneOfOption& option : d->options->options) {
        auto text = engine::FetchHiiString(d->options->package, option.string_id);
        list.options.push_back({text.value_or(u""), option.value});
      }
      return list;
    }
    case ItemStorageKind::kRangeU8:
    case ItemStorageKind::kRangeU16:
    case ItemStorageKind::kRangeU32:
    case ItemStorageKind::kRangeU64:
    case ItemStorageKind::kRangeI8:
    case ItemStorageKind::kRangeI16:
    case ItemStorageKind::kRangeI32:
    case ItemStorageKind::kRangeI64: {
      if (control == nullptr) return {};
      toolkit::NumericRange range;
      range.minimum = engine::IfrMinimum(control->question);
      range.maximum = engine::IfrMaximum(control->question);
      range.step = engine::IfrStep(control->question);
      const uint8_t op = OpcodeOf(*control);
      // The flags byte follows the question header of a numeric opcode. Other opcodes, and the 0
      // that OpcodeOf gives for a missing question, take a fixed value so that this byte is not
      // read.
      const uint8_t flags = op == engine::ifr::kNumeric ? control->question[engine::ifr::kQuestionHeaderEnd] : 0x20;
      // Bits 4 and 5 choose the display: flags 0x12 leave 0x10, unsigned decimal, and flags 0x02
      // leave 0, signed decimal.
      range.display = op != engine::ifr::kNumeric ? toolkit::NumberDisplay::kHex
                      : (flags & 0x30) == 0x20    ? toolkit::NumberDisplay::kHex
                      : (flags & 0x30) == 0x10    ? toolkit::NumberDisplay::kUnsignedDecimal
                                                  : toolkit::NumberDisplay::kSignedDecimal;
      return range;
    }
    default:
      return {};
  }
}

toolkit::CView* FocusedView() {
  return toolkit::GetUiApp().FindFocusCandidateInGroups(toolkit::FocusCandidate::kFocused);
}

// A visible view inside a hidden one is not shown, so the whole parent chain is checked. A null
// view counts as not shown.
bool IsShown(const toolkit::CView* view) {
  for (const toolkit::CView* v = view; v != nullptr; v = v->GetParent()) {
    if (!v->IsVisible()) return false;
  }
  return view != nullptr;
}

void RegisterShownFocus(ItemNode& node) {
  toolkit::CControl* control = node.control.get();
  if (control != nullptr && IsShown(control->GetView())) control->RegisterFocus();
}

void ApplyItemState(ItemNode& node) {
  const uint8_t state = GetItemState(node.descriptor.get());
  if (node.descriptor) node.descriptor->state = state;
  if (toolkit::CControl* control = node.control.get()) {
    // A page has no state of its own: whether it shows is the page switch's to say (the state would show it).
    const bool page = node.class_id == widget_class::kPageContainer || node.class_id == widget_class::kPopup ||
                      node.class_id == widget_class::kSetupPage;
    // The state is set before the focus is registered, because it can change the visibility that
    // RegisterShownFocus tests.
    if (!page) control->SetState(static_cast<toolkit::ControlState>(state));
    // Widgets of a page that is not shown (a form behind the current one) stay out of the focus order.
    RegisterShownFocus(node);
  }
}

void ApplyItemText(ItemNode& node) {
  if (node.value_kind == toolkit::WidgetValueKind::kNone || !node.descriptor) return;
  // When no text can be built, the descriptor keeps its old one and the widget is left alone.
  auto data = BuildItemStrings(*node.descriptor);
  if (data) node.descriptor->text = *data;
  if (toolkit::CControl* control = node.control.get(); control != nullptr && data) {
    control->SetValueKind(node.value_kind);
    control->SetData(ByteView(*data));
  }
}

void ApplyItemFocusable(ItemNode& node) {
  if (toolkit::CControl* control = node.control.get()) control->SetFocusable(IsItemFocusable(node));
}

void RefreshItemWidget(ItemNode& node) {
  toolkit::CControl* control = node.control.get();
  if (control == nullptr) return;
  if (node.storage_kind != ItemStorageKind::kNone) {
    // The options go in before the text: a one-of's data is an index, and it has to meet the new
    // list rather than the old one.
    control->SetValueRecordKind(node.storage_kind);
    control->SetValueRecord(BuildItemOptions(node));
  }
  ApplyItemText(node);
  // Setting the text can run code that removes the widget, so it is looked up again before focus
  // and state are applied.
  if (node.control.get() == nullptr) return;
  ApplyItemFocusable(node);
  ApplyItemState(node);
}

void RecreateSubtreeWidgets(ItemNode& node);  // widget_factory.cpp

void ApplyItemDirtyLevel(ItemNode& node) {
  FrontEndState& state = GetFrontEnd();
  const uint8_t level = node.dirty;
  // Cleared before the work starts, so a level raised while the widgets are being updated is kept
  // for the next pass.
  node.dirty = dirty::kClean;
  switch (level) {
    case dirty::kState:
      ApplyItemState(node);
      break;
    case dirty::kText:
      ApplyItemText(node);
      ApplyItemState(node);
      break;
    case dirty::kFull:
      RefreshItemWidget(node);
      break;
    case dirty::kRecreate:
      // On a fresh page this walk registers the shown widgets itself; clearing the groups halfway
      // would drop those already entered.
      if (!state.fresh_page) toolkit::GetUiApp().ClearFocusGroups();
      toolkit::GetUiApp().ClearPointerHover();
      RecreateSubtreeWidgets(node);
      // The whole subtree has just been rebuilt, so its children are not visited one by one.
      return;
    default:
      // A clean node needs no update, but on a fresh page it still has to enter the focus order.
      if (state.fresh_page) RegisterShownFocus(node);
      break;
  }
  // Rows shown or hidden one after another: the view that holds them arranges them once, after the last.
  toolkit::CView* children_view = nullptr;
  if (!node.children.empty()) {
    if (toolkit::CControl* control = node.control.get()) {
      children_view = control->GetContentView() != nullptr ? control->GetContentView() : control->GetView();
    } else if (node.class_id == widget_class::kScreenView) {
      children_view = node.view.get();
    }
  }
  // Must live until the loop below is done; its destructor at the end of the function releases the
  // view's layout.
  const toolkit::LayoutHold hold(children_view);
  // Goes by index and reads the size anew each time, so a child list that changes during an update
  // does not leave an invalid iterator behind.
  for (size_t i = 0; i < node.children.size(); ++i) ApplyItemDirtyLevel(*node.children[i]);
}

// Marks a subtree for a text refresh without touching a widget; the work is done by the next
// ApplyItemDirtyLevel. Texts are raised without comparing them to the old ones, unlike in
// RefreshRowItems.
void RefreshSubtreeText(ItemNode& node) {
  if (node.storage_kind != ItemStorageKind::kNone || node.class_id == widget_class::kPanel) node.Raise(dirty::kFull);
  if (node.class_id == widget_class::kSetupPage && node.dirty == dirty::kClean) node.Raise(dirty::kState);
  if (node.value_kind != toolkit::WidgetValueKind::kNone && node.descriptor) {
    if (auto data = BuildItemStrings(*node.descriptor); data && !data->empty()) {
      node.descriptor->text = std::move(*data);
      node.Raise(dirty::kText);
    }
  }
  for (auto& child : node.children) RefreshSubtreeText(*child);
}

// Brings one row up to date after a value changed and raises only what differs. The row's question
// decides the state for all its cells. Prompts are rebuilt only on request, values each time.
// Nodes that are not rows are ignored.
void RefreshRowItems(ItemNode& row, bool with_prompts) {
  ItemDescriptor* rd = row.descriptor.get();
  if (rd == nullptr || rd->type_code != item_code::kRow) return;
  const uint8_t state = GetItemState(rd);
  if (state != rd->state) {
    rd->state = state;
    row.Raise(dirty::kState);
  }
  for (auto& cell : row.children) {
    ItemDescriptor* cd = cell->descriptor.get();
    if (cd == nullptr) continue;
    if (cd->state != state) {
      cd->state = state;
      cell->Raise(dirty::kState);
    }
    const bool rebuild =
        cd->type_code == item_code::kValueCell || (with_prompts && cd->type_code == item_code::kPromptCell);
    if (!rebuild) continue;
    auto data = BuildItemStrings(*cd);
    // A text that cannot be built leaves the cell as it is.
    if (!data || data->empty()) continue;
    if (!SameData(cd->text, data)) {
      cd->text = std::move(*data);
      cell->Raise(dirty::kText);
    } else if (cd->type_code == item_code::kValueCell && cell->style_id == item_style::kOneOfSelector) {
      cell->dirty = dirty::kFull;
    }
  }
}

void RefreshPageRows(ItemNode& node) {
  ItemNode* body = &node;
  // The rows of a form page sit in its page body, so that is looked up first; any other node is
  // taken as the body itself.
  if (node.descriptor && node.descriptor->type_code == item_code::kFormPage) body = FindFocusableNode(node);
  if (body == nullptr || !body->descriptor || !body->descriptor->is_engine()) return;
  for (auto& child : body->children) RefreshRowItems(*child, true);
}

void MarkOptionItemsDirty(ItemNode& node) {
  ForEachNode(node, [](ItemNode& n) {
    // Marks the one-of selectors so that their option lists are built again, for instance when a
    // condition on an option may have changed.
    if (n.storage_kind != ItemStorageKind::kNone && n.style_id == item_style::kOneOfSelector) n.Raise(dirty::kFull);
  });
}

void MarkNumericItemsDirty(ItemNode& node) {
  ForEachNode(node, [](ItemNode& n) {
    if (n.storage_kind != ItemStorageKind::kNone && n.style_id == item_style::kEditBox) {
      n.Raise(dirty::kFull);
      // The enclosing node is raised too, so its own text and state are applied again along with
      // the field's new range.
      if (n.parent != nullptr) n.parent->Raise(dirty::kText);
    }
  });
}

FrontEndState& GetFrontEnd() {
  // Created on the first call and shared by all callers, so a change made through the reference is
  // seen everywhere.
  static FrontEndState state;
  return state;
}

}  // namespace kova::gui
