#include "gui/dialogs/list_popup.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/dialog_run.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/dialog_styles.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum ListNode : uint32_t {
  kRootNode = 17,
  kDimmingNode = 18,
  kTitleNode = 20,
  kListNode = 21,
  kOkNode = 22,
  kCancelNode = 23,
  kBandNode = 24,
  kListArea = 25,
  kRuleNode = 26,
  kHelpNode = 27,
  kButtonArea = 28,
};
constexpr uint32_t kListPopupRoot = 0x10160;
constexpr uint32_t kEntryList = 0x1001E;
constexpr efi::StringId kDefaultTitle = 120;
constexpr uint16_t kNoTextEntry = 1;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, kListPopupRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kPageContainer, kBandNode},
    {kTitleNode, kBandNode, wc::kTextLabel, kTitleNode, kDefaultTitle, Kind::kText, item_code::kRunTimeText},
    {kHelpNode, kBandNode, wc::kTextLabel, kHelpNode, 0, Kind::kText, item_code::kRunTimeText},
    {kRuleNode, kBandNode, wc::kImage, kRuleNode},
    {kListArea, kBandNode, wc::kPageContainer, kListArea},
    {kListNode, kListArea, wc::kListBox, kListNode, 0, Kind::kOption, kEntryList},
    {kButtonArea, kListArea, wc::kPageContainer, kButtonArea},
    {kOkNode, kButtonArea, wc::kPushButton, kOkNode, 56, Kind::kText, item_code::kRunTimeText},
    {kCancelNode, kButtonArea, wc::kPushButton, kCancelNode, 57, Kind::kText, item_code::kRunTimeText},
};

constexpr auto kStyle2 = Join(Place(0, 229, 1024, 450), std::array{Background(theme::kBand)});
constexpr auto kStyle3 = theme::DialogTitle(256, 10, 512);
constexpr auto kStyle4 = theme::DialogText(256, 44, 512, 22);
constexpr auto kStyle5 = theme::DialogRule(256, 70, 512);
constexpr auto kStyle6 = Place(256, 80, 512, 360);
constexpr auto kStyle7 = theme::DialogList(0, 0, 512, 300);
constexpr auto kStyle8 = Place(0, 300, 512, 60);
constexpr auto kStyle9 = theme::DialogButton(240, 15);
constexpr auto kStyle10 = theme::DialogButton(380, 15);

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage},
    {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kStyle2},
    {kTitleNode, kStyle3},
    {kHelpNode, kStyle4},
    {kRuleNode, kStyle5},
    {kListArea, kStyle6},
    {kListNode, kStyle7},
    {kButtonArea, kStyle8},
    {kOkNode, kStyle9},
    {kCancelNode, kStyle10},
};

std::optional<Bytes> PackageText(efi::HiiHandle package, efi::StringId id) {
  if (id == 0 || id == engine::kNoString) return TextBytes(u"");
  return TextBytes(engine::FetchHiiString(package, id).value_or(u""));
}

// The question whose driver's callback runs now (innermost last), with the copy of a list entry's record that it
// may point into.
struct KeptQuestion {
  const engine::ControlRecord* control;
  std::shared_ptr<const ControlClone> clone;
};
std::vector<KeptQuestion>& KeptQuestions() {
  static std::vector<KeptQuestion> kept;
  return kept;
}

efi::HiiHandle PackageOf(const engine::ControlRecord& control) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle));
}

// A title or help line: the driver's string, or with none given the question's own.
std::function<std::optional<Bytes>(const ItemDescriptor&)> LineText(efi::HiiHandle package, efi::StringId id,
                                                                    uint16_t (*question_token)(const uint8_t*)) {
  return [=](const ItemDescriptor& d) {
    const engine::ControlRecord* question = d.control;
    if (id == 0 && question != nullptr && question->question != nullptr) {
      return PackageText(PackageOf(*question), question_token(question->question));
    }
    return PackageText(package, id);
  };
}

// The list becomes the question's value cell; the title and the help line read the question through their own
// descriptors.
void FillWithQuestion(ItemNode& popup, const KeptQuestion& question) {
  ItemNode* list = FindNodeByLayoutId(popup, kListNode);
  if (list == nullptr || !list->descriptor || question.control == nullptr) return;
  list->descriptor->type_code = item_code::kValueCell;
  for (uint32_t id : {kListNode, kTitleNode, kHelpNode}) {
    ItemNode* node = FindNodeByLayoutId(popup, id);
    if (node == nullptr || !node->descriptor) continue;
    node->descriptor->control = question.control;
    node->descriptor->clone = question.clone;
    node->Raise(dirty::kFull);
  }
}

}  // namespace

ListPopupQuestion::ListPopupQuestion(const ItemDescriptor& question) {
  KeptQuestions().push_back({question.control, question.clone});
}

ListPopupQuestion::~ListPopupQuestion() { KeptQuestions().pop_back(); }

void FillListPopup(ItemNode& popup, const ItemDescriptor& question) {
  FillWithQuestion(popup, {question.control, question.clone});
}

Result<std::optional<uint16_t>> RunListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                             std::span<const efi::StringId> ids) {
  if (package == nullptr) package = engine::kOwnPackageList;
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kLayout);
  if (!root) return Status::kOutOfResources;
  // The choice belongs to this popup alone: one opened from inside it chooses in its own.
  std::optional<uint16_t> chosen;
  DialogRun run;
  root->wants_action = true;
  root->descriptor->behaviour.covers_hosted_window = true;
  root->descriptor->behaviour.cancel = [&](ItemDescriptor&) {
    run.Close();
    return true;
  };
  FindNodeByLayoutId(*root, kTitleNode)->descriptor->behaviour.text = LineText(package, title, engine::IfrPromptToken);
  FindNodeByLayoutId(*root, kHelpNode)->descriptor->behaviour.text = LineText(package, help, engine::IfrHelpToken);
  ItemNode* list = FindNodeByLayoutId(*root, kListNode);
  list->wants_action = true;
  list->storage_kind = toolkit::ItemStorageKind::kOptionList;
  std::vector<efi::StringId> kept(ids.begin(), ids.end());
  list->descriptor->behaviour.options = [package, kept](const ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    for (size_t i = 0; i < kept.size(); ++i) {
      options.options.push_back({engine::FetchHiiString(package, kept[i]).value_or(u""), i});
    }
    return options;
  };
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> { return Bytes(4, 0); };
  list->descriptor->behaviour.cancel = root->descriptor->behaviour.cancel;
  list->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData* data) {
    const uint32_t index = data != nullptr ? data->number : 0;
    if (index < kept.size()) chosen = static_cast<uint16_t>(index);
    run.Close();
  };
  for (uint32_t id : {kOkNode, kCancelNode}) {
    ItemNode* button = FindNodeByLayoutId(*root, id);
    button->wants_action = true;
    // Ok without an entry activated chooses nothing, as Cancel does; ESC on either leaves the popup too.
    button->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData*) { run.Close(); };
    button->descriptor->behaviour.cancel = root->descriptor->behaviour.cancel;
  }
  ApplyStyleTable(*root, kStyles);
  if (!KeptQuestions().empty()) FillWithQuestion(*root, KeptQuestions().back());
  run.Run(*root, list->descriptor.get());
  return chosen;
}

Status ShowListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                     std::span<const post::PostMenuItem> entries, uint16_t* chosen) {
  if (chosen == nullptr || entries.data() == nullptr) return Status::kInvalidParameter;
  *chosen = 0;
  std::vector<efi::StringId> ids;
  for (const post::PostMenuItem& entry : entries) {
    const auto state = static_cast<uint8_t>(entry.state);
    if (entry.string_id == kNoTextEntry || state == 2 || state == 3) continue;
    ids.push_back(entry.string_id);
  }
  if (ids.empty()) {
    ShowConfirmation(message_text::kNoFile, DialogCode::kNoFile);
    return Status::kUnsupported;
  }
  const Result<std::optional<uint16_t>> run = RunListPopup(package, title, help, ids);
  if (!run) return run.status();
  const std::optional<uint16_t> index = *run;
  if (!index) return Status::kUnsupported;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].string_id == ids[*index]) {
      *chosen = static_cast<uint16_t>(i);
      break;
    }
  }
  return Status::kSuccess;
}

}  // namespace kova::gui
