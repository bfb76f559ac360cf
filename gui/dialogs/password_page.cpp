#include "gui/dialogs/password_page.h"

#include <algorithm>
#include <vector>

#include "common/wide_text.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/settings/passwords.h"
#include "engine/store/variable_cache.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/page_return.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/dialog_styles.h"
#include "post/security/disk_security.h"
#include "toolkit/controls/edit_box.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
namespace vi = engine::variable_index;
using Kind = toolkit::WidgetValueKind;

enum PasswordNode : uint32_t {
  kRootNode = 24,
  kDimmingNode = 25,
  kBandNode = 26,
  kTitleNode = 27,
  kRowsNode = 28,
  kCurrentRow = 29,
  kCurrentLabel = 30,
  kCurrentField = 31,
  kNewRow = 32,
  kNewLabel = 33,
  kNewField = 34,
  kConfirmRow = 35,
  kConfirmLabel = 36,
  kConfirmField = 37,
  kOkNode = 38,
  kCancelNode = 39,
};
constexpr uint32_t kRowStyle = 40;
constexpr uint32_t kLabelStyle = 41;
constexpr uint32_t kFieldStyle = 42;

constexpr efi::StringId kEnterPassword = 19;
constexpr efi::StringId kEnterCurrent = 67;
constexpr efi::StringId kCreateNew = 68;
constexpr efi::StringId kConfirmNew = 69;
constexpr uint32_t kPasswordItem = 0x10141;
constexpr uint32_t kPasswordPageRoot = 0x10140;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, kPasswordPageRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kImage, kBandNode},
    {kTitleNode, kRootNode, wc::kTextLabel, kTitleNode, kEnterPassword, Kind::kText, item_code::kRunTimeText},
    {kRowsNode, kRootNode, wc::kVerticalList, kRowsNode},
    {kCurrentRow, kRowsNode, wc::kPageContainer, kRowStyle},
    {kCurrentLabel, kCurrentRow, wc::kTextLabel, kLabelStyle, kEnterCurrent, Kind::kText, item_code::kRunTimeText},
    {kCurrentField, kCurrentRow, wc::kEditBox, kFieldStyle, 0, Kind::kPassword, kPasswordItem},
    {kNewRow, kRowsNode, wc::kPageContainer, kRowStyle},
    {kNewLabel, kNewRow, wc::kTextLabel, kLabelStyle, kCreateNew, Kind::kText, item_code::kRunTimeText},
    {kNewField, kNewRow, wc::kEditBox, kFieldStyle, 0, Kind::kPassword, kPasswordItem},
    {kConfirmRow, kRowsNode, wc::kPageContainer, kRowStyle},
    {kConfirmLabel, kConfirmRow, wc::kTextLabel, kLabelStyle, kConfirmNew, Kind::kText, item_code::kRunTimeText},
    {kConfirmField, kConfirmRow, wc::kEditBox, kFieldStyle, 0, Kind::kPassword, kPasswordItem},
    {kOkNode, kRootNode, wc::kPushButton, kOkNode, 56, Kind::kText, item_code::kRunTimeText},
    {kCancelNode, kRootNode, wc::kPushButton, kCancelNode, 57, Kind::kText, item_code::kRunTimeText},
};
constexpr uint32_t kCurrentRows[] = {kCurrentRow, kCurrentLabel, kCurrentField};

constexpr auto kTitleStyle = theme::DialogTitle(200, 244, 600);
constexpr auto kRowsStyle = Join(Place(200, 300, 624, 140), std::array{Attr(toolkit::attr::kLayoutValue0, 10)});
constexpr auto kRow = Place(0, 0, 624, 30);
constexpr auto kLabel = theme::DialogText(0, 4, 320, 26);
constexpr auto kField = theme::DialogField(340, 0, 280);

constexpr auto kStyle2 = theme::DialogBand(229, 350);
constexpr auto kStyle8 = theme::DialogButton(500, 526, 120);
constexpr auto kStyle9 = theme::DialogButton(636, 526, 120);

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage},
    {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kStyle2},
    {kTitleNode, kTitleStyle},
    {kRowsNode, kRowsStyle},
    {kRowStyle, kRow},
    {kLabelStyle, kLabel},
    {kFieldStyle, kField},
    {kOkNode, kStyle8},
    {kCancelNode, kStyle9},
};

struct PasswordPage {
  std::unique_ptr<ItemNode> root;
  const engine::ControlRecord* question = nullptr;
};
PasswordPage& Page() {
  static PasswordPage page;
  return page;
}

bool UpperCased(uint32_t variable) { return variable == vi::kPasswords || variable == vi::kDiskSecurity; }

void Wipe(PasswordEntry& entry) {
  WipeString(entry.current);
  WipeString(entry.fresh);
  WipeString(entry.confirm);
}

bool IsDiskPassword(const engine::ControlRecord& question) { return question.variable_index == vi::kDiskSecurity; }

uint16_t StorageOffset(const engine::ControlRecord& question) {
  return static_cast<uint16_t>(engine::IfrVarOffset(question));
}

// Whether the question has a password that must be given before it changes: a drive's is the drive's to say.
bool PasswordInstalled(const engine::ControlRecord& question) {
  if (IsDiskPassword(question)) return IsOk(post::DiskPasswordControlAction(StorageOffset(question), u"", false));
  return engine::ControlHasValue(question);
}

bool CurrentPasswordMatches(const engine::ControlRecord& question, std::u16string_view typed) {
  if (IsDiskPassword(question)) return IsOk(post::DiskPasswordControlAction(StorageOffset(question), typed, true));
  return engine::PasswordMatchesStored(question, typed);
}

// Writes the question's new value (the encoded text, or the text itself for a password that its driver reads) into
// the cache, and lets an interactive question's driver hear of it. A drive's password goes to the drive, and the
// cache then holds the drive's new state, never the text; false when the drive refused it.
bool StorePassword(const engine::ControlRecord& question, std::u16string_view text) {
  if (IsDiskPassword(question)) {
    const Status status = post::DiskPasswordControlSet(question.variable_index, StorageOffset(question), text);
    post::RefreshDiskSecurityStatus();
    return IsOk(status);
  }
  const size_t width = std::max<size_t>(engine::IfrMaximum(question.question) * 2, 2);
  Bytes stored = engine::PasswordNeedsEncoding(question) ? engine::EncodePasswordCopy(text, width) : Bytes(width, 0);
  if (!engine::PasswordNeedsEncoding(question)) {
    for (size_t i = 0; i < text.size() && 2 * i + 1 < stored.size(); ++i) {
      stored[2 * i] = static_cast<uint8_t>(text[i]);
      stored[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
  }
  engine::SaveControlOldString(&question, text);
  engine::SaveControlOldValue(&question);
  (void)engine::CacheSetBytes(question.variable_index, engine::IfrVarOffset(question), stored);
  std::fill(stored.begin(), stored.end(), uint8_t{0});
  if ((question.flags & engine::ControlRecord::kResetRequired) != 0) GetFrontEnd().reset_requested = true;
  if ((question.flags & engine::ControlRecord::kInteractive) != 0) {
    (void)engine::RunInteractiveControlCallback(question, question.question_id,
                                                engine::EngineCallbackAction::kChanging);
  }
  return true;
}

bool LengthFits(const engine::ControlRecord& question, size_t length) {
  return length >= engine::IfrMinimum(question.question) && length <= engine::IfrMaximum(question.question);
}

toolkit::CEditBox* FieldOf(ItemNode& root, uint32_t id) {
  ItemNode* node = FindNodeByLayoutId(root, id);
  return node != nullptr ? static_cast<toolkit::CEditBox*>(node->control.get()) : nullptr;
}

std::u16string TakeField(ItemNode& root, uint32_t id) {
  toolkit::CEditBox* field = FieldOf(root, id);
  if (field == nullptr) return {};
  std::u16string text = field->edit_text();
  field->WipeText();
  return text;
}

void RefreshSetupPageItems() {
  FrontEndState& front = GetFrontEnd();
  if (front.current_form_page != nullptr) RefreshPageRows(*front.current_form_page);
  if (front.setup_page != nullptr && front.setup_page->HasWidget()) ApplyItemDirtyLevel(*front.setup_page);
}

void CloseToSetupPage() {
  if (Page().root) {
    // What was typed goes, even when it was never used.
    for (uint32_t id : {kCurrentField, kNewField, kConfirmField}) {
      if (toolkit::CEditBox* field = FieldOf(*Page().root, id)) field->WipeText();
    }
    ReleaseItemWidget(*Page().root);
  }
  ReturnToSetupPage();
}

void OnPasswordOk() {
  PasswordPage& page = Page();
  if (!page.root || page.question == nullptr) return;
  PasswordEntry entry{TakeField(*page.root, kCurrentField), TakeField(*page.root, kNewField),
                      TakeField(*page.root, kConfirmField)};
  const PasswordResult result = ValidatePasswordInput(*page.question, entry);
  ReleaseItemWidget(*page.root);
  switch (result) {
    case PasswordResult::kStored:
      RefreshSetupPageItems();
      ReturnToSetupPage();
      return;
    case PasswordResult::kClear:
      ShowConfirmation(message_text::kClearPassword, DialogCode::kClearPassword);
      return;
    case PasswordResult::kInvalid:
      ShowConfirmation(message_text::kInvalidPassword, DialogCode::kRetryPassword);
      return;
    case PasswordResult::kWrongCurrent:
      ShowConfirmation(message_text::kRetryPassword, DialogCode::kRetryPassword);
      return;
  }
}

void BuildPage(const engine::ControlRecord& question) {
  PasswordPage& page = Page();
  if (page.root) ReleaseItemWidget(*page.root);
  page.question = &question;
  page.root = PasswordInstalled(question) ? BuildPageFromLayout(kLayout)
                                          : BuildPageFromLayout(RemoveRecordsById(kLayout, kCurrentRows));
  if (!page.root) return;
  page.root->wants_action = true;
  page.root->descriptor->behaviour.covers_hosted_window = true;
  page.root->descriptor->behaviour.cancel = [](ItemDescriptor&) {
    CloseToSetupPage();
    return true;
  };
  ForEachNode(*page.root, [&question](ItemNode& node) {
    if (!node.descriptor || node.descriptor->type_code != kPasswordItem) return;
    node.storage_kind = toolkit::ItemStorageKind::kTextLength;
    node.wants_action = true;
    // The field takes the question's lengths; it starts empty, whatever is stored.
    node.descriptor->control = &question;
    node.descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> { return TextBytes(u""); };
  });
  ItemNode* ok = FindNodeByLayoutId(*page.root, kOkNode);
  ItemNode* cancel = FindNodeByLayoutId(*page.root, kCancelNode);
  ok->wants_action = cancel->wants_action = true;
  ok->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { OnPasswordOk(); };
  cancel->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { CloseToSetupPage(); };
  ApplyStyleTable(*page.root, kStyles);
}

void ShowPage() {
  PasswordPage& page = Page();
  if (!page.root) return;
  ItemNode* first = FindNodeByLayoutId(*page.root, kCurrentField);
  if (first == nullptr) first = FindNodeByLayoutId(*page.root, kNewField);
  ShowPageNode(page.root.get(), first != nullptr ? first->descriptor.get() : nullptr);
}

}  // namespace

PasswordResult ValidatePasswordInput(const engine::ControlRecord& question, PasswordEntry& entry) {
  const bool disk = IsDiskPassword(question);
  if (UpperCased(question.variable_index)) {
    for (std::u16string* text : {&entry.current, &entry.fresh, &entry.confirm}) {
      engine::UpperCaseAsciiLetters(std::span<char16_t>(text->data(), text->size()));
    }
  }
  // Asked of the stored value (or the drive) each time: an installed password can never be replaced without it.
  const bool required = PasswordInstalled(question);
  const bool fits = LengthFits(question, entry.fresh.size()) && LengthFits(question, entry.confirm.size()) &&
                    entry.fresh == entry.confirm;
  PasswordResult result = PasswordResult::kInvalid;
  if (!entry.current.empty() || required) {
    if (entry.current.empty()) {
      result = PasswordResult::kInvalid;
    } else if (!CurrentPasswordMatches(question, entry.current)) {
      result = PasswordResult::kWrongCurrent;
    } else if (entry.fresh.empty() && entry.confirm.empty() && !disk) {
      result = PasswordResult::kClear;
    } else if (fits && StorePassword(question, entry.fresh)) {
      result = PasswordResult::kStored;
    }
  } else if (fits && StorePassword(question, entry.fresh)) {
    result = PasswordResult::kStored;
  }
  Wipe(entry);
  return result;
}

void ClearQuestionPassword(const engine::ControlRecord& question) { (void)StorePassword(question, u""); }

void OpenPasswordPage(const engine::ControlRecord& question) {
  RememberFocusForReturn();
  BuildPage(question);
  ShowPage();
}

void PasswordKeyInput(const engine::ControlRecord& question, EngineAction action) {
  PasswordPage& page = Page();
  const bool shown = page.root && page.question == &question && GetFrontEnd().shown_page == page.root.get();
  if (!shown) OpenPasswordPage(question);
  if (!page.root) return;
  // The field that has the focus takes the key; the page opens on its first field.
  toolkit::CEditBox* field = nullptr;
  for (uint32_t id : {kCurrentField, kNewField, kConfirmField}) {
    toolkit::CEditBox* candidate = FieldOf(*page.root, id);
    if (candidate == nullptr) continue;
    if (field == nullptr || candidate->GetView() == FocusedView()) field = candidate;
    if (candidate->GetView() == FocusedView()) break;
  }
  if (field != nullptr) (void)field->HandleKey(action);
}

bool IsPasswordCharacter(char16_t c) { return c >= 0x20 && c <= 0x7E; }

bool IsPasswordField(const ItemDescriptor& descriptor) {
  return !descriptor.is_engine() && descriptor.type_code == kPasswordItem && descriptor.control != nullptr;
}

ItemNode* PasswordRoot() { return Page().root.get(); }

void ClearPasswordOfPage() {
  if (Page().question != nullptr) ClearQuestionPassword(*Page().question);
  RefreshSetupPageItems();
}

void ReopenPasswordPage() {
  if (Page().question == nullptr) {
    ReturnToSetupPage();
    return;
  }
  BuildPage(*Page().question);
  ShowPage();
}

void FreePasswordPage() {
  if (Page().root) ReleaseItemWidget(*Page().root);
  Page() = PasswordPage{};
}

}  // namespace kova::gui
