#include "gui/dialogs/message_box.h"

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/dialog_run.h"
#include "gui/items/hii_text.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/dialog_styles.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum BoxNode : uint32_t {
  kRootNode = 62,
  kDimmingNode = 63,
  kBandNode = 64,
  kTitleNode = 65,
  kTextNode = 66,
  kOkNode = 67,
  kCancelNode = 68,
};
// The one-button box puts its Ok where the two buttons' middle is.
constexpr uint32_t kLoneOkStyle = 69;

constexpr efi::StringId kOkText = 56;
constexpr efi::StringId kCancelText = 57;
constexpr efi::StringId kYesText = 58;
constexpr efi::StringId kNoText = 59;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kImage, kBandNode},
    {kTitleNode, kRootNode, wc::kTextLabel, kTitleNode, 0, Kind::kText, item_code::kRunTimeText},
    {kTextNode, kRootNode, wc::kTextLabel, kTextNode, 0, Kind::kText, item_code::kRunTimeText},
    {kOkNode, kRootNode, wc::kPushButton, kOkNode, kOkText, Kind::kText, item_code::kRunTimeText},
    {kCancelNode, kRootNode, wc::kPushButton, kCancelNode, kCancelText, Kind::kText, item_code::kRunTimeText},
};

constexpr auto kTitleStyle = theme::DialogTitle(225, 239, 600);
constexpr auto kTextStyle = theme::DialogText(225, 279, 600, 245);
constexpr auto kOkStyle = theme::DialogButton(520, 534);
constexpr auto kLoneOk = theme::DialogButton(480, 534);
constexpr auto kCancelStyle = theme::DialogButton(660, 534);
constexpr auto kBandStyle = theme::DialogBand(229, 350);

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage}, {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kBandStyle},         {kTitleNode, kTitleStyle},
    {kTextNode, kTextStyle},         {kOkNode, kOkStyle},
    {kCancelNode, kCancelStyle},     {kLoneOkStyle, kLoneOk},
};

struct SharedBox {
  std::unique_ptr<ItemNode> root;
  DialogCode code = DialogCode::kNone;
  // The ids that the run-time texts of ShowMessageBoxIdText and ShowMessageBoxText are set under.
  efi::StringId text_id = 0;
  efi::StringId title_id = 0;
};
SharedBox& Shared() {
  static SharedBox box;
  return box;
}

std::unique_ptr<ItemNode> BuildBoxTree() {
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kLayout);
  if (!root) return nullptr;
  root->wants_action = true;
  root->descriptor->behaviour.covers_hosted_window = true;
  for (uint32_t id : {kOkNode, kCancelNode}) FindNodeByLayoutId(*root, id)->wants_action = true;
  return root;
}

void SetText(ItemNode& root, uint32_t node_id, efi::StringId id) {
  ItemNode* node = FindNodeByLayoutId(root, node_id);
  if (node == nullptr || !node->descriptor) return;
  node->descriptor->string_id = id;
  node->Raise(dirty::kText);
}

// Gives the box's buttons and ESC their handlers: `ok` and `cancel` run with the code the box carries then.
void Connect(ItemNode& root, std::function<void()> ok, std::function<void()> cancel) {
  if (ItemNode* node = FindNodeByLayoutId(root, kOkNode)) {
    node->descriptor->behaviour.commit = [ok](ItemDescriptor&, const WidgetEventData*) { ok(); };
  }
  if (ItemNode* node = FindNodeByLayoutId(root, kCancelNode)) {
    node->descriptor->behaviour.commit = [cancel](ItemDescriptor&, const WidgetEventData*) { cancel(); };
  }
  root.descriptor->behaviour.cancel = [cancel](ItemDescriptor&) {
    cancel();
    return true;
  };
}

// The id is made once, empty, and takes each text as every run-time text does.
efi::StringId SetRunTimeString(efi::StringId& id, std::u16string_view text) {
  if (id == 0 || id == engine::kNoString) id = engine::AddStringToAllLanguages(engine::kOwnPackageList, u"");
  (void)SetHiiStringF(engine::kOwnPackageList, id, u"%s", text);
  return id;
}

}  // namespace

void BuildMessageBoxPage() {
  SharedBox& box = Shared();
  if (box.root) ReleaseItemWidget(*box.root);
  box.root = BuildBoxTree();
  if (!box.root) return;
  ApplyStyleTable(*box.root, kStyles);
  Connect(
      *box.root, [] { OnConfirmResult(Shared().code); }, [] { OnConfirmCancel(Shared().code); });
}

void FreeMessageBoxPage() {
  SharedBox& box = Shared();
  if (box.root) ReleaseItemWidget(*box.root);
  box.root.reset();
  box.code = DialogCode::kNone;
}

ItemNode* MessageBoxRoot() { return Shared().root.get(); }
DialogCode MessageBoxCode() { return Shared().code; }

void SetMessageBoxContent(ItemNode& root, const MessageBoxText& text, DialogCode code) {
  if (!root.descriptor || root.descriptor->type_code != item_code::kDialogRoot) return;
  SetText(root, kTitleNode, text.title);
  SetText(root, kTextNode, text.text);
  SetText(root, kOkNode, kOkText);
  SetText(root, kCancelNode, kCancelText);
  if (&root == Shared().root.get()) Shared().code = code;
}

uint8_t ShowMessageBox(const MessageBoxText& text, MessageBoxType type) {
  // Each box has its own page and its own answer, so that a box opened while this one runs changes neither.
  std::unique_ptr<ItemNode> root = BuildBoxTree();
  if (!root) return 1;
  if (type == MessageBoxType::kOk) {
    (void)root->Remove(*FindNodeByLayoutId(*root, kCancelNode));
    FindNodeByLayoutId(*root, kOkNode)->style_id = kLoneOkStyle;
  }
  ApplyStyleTable(*root, kStyles);
  SetMessageBoxContent(*root, text, DialogCode::kAnswer);
  if (type == MessageBoxType::kYesNo) {
    SetText(*root, kOkNode, kYesText);
    SetText(*root, kCancelNode, kNoText);
  }
  uint8_t answer = 1;
  DialogRun run;
  Connect(
      *root,
      [&] {
        answer = 0;
        run.Close();
      },
      [&] {
        answer = 1;
        run.Close();
      });
  run.Run(*root, FindNodeByLayoutId(*root, kOkNode)->descriptor.get());
  return answer;
}

Status ShowMessageBoxIds(efi::StringId title, efi::StringId text, MessageBoxType type, uint8_t* answer) {
  const uint8_t result = ShowMessageBox({title, text}, type);
  if (answer != nullptr) *answer = result;
  return Status::kSuccess;
}

Status ShowMessageBoxIdText(efi::StringId title, std::u16string_view text, MessageBoxType type, uint8_t* answer) {
  return ShowMessageBoxIds(title, SetRunTimeString(Shared().text_id, text), type, answer);
}

Status ShowMessageBoxText(std::u16string_view title, std::u16string_view text, MessageBoxType type, uint8_t* answer) {
  const efi::StringId title_id = SetRunTimeString(Shared().title_id, title);
  return ShowMessageBoxIds(title_id, SetRunTimeString(Shared().text_id, text), type, answer);
}

}  // namespace kova::gui
