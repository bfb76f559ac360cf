#include "gui/dialogs/edit_box.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/languages.h"
#include "gui/dialogs/dialog_run.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/hii_text.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/dialog_styles.h"
#include "toolkit/controls/edit_box.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum EditNode : uint32_t {
  kRootNode = 36864,
  kDimmingNode = 36865,
  kBandNode = 36866,
  kTitleNode = 36868,
  kPromptNode = 36869,
  kFieldNode = 36870,
  kOkNode = 36871,
  kCancelNode = 36872,
};
constexpr efi::StringId kTitleString = 503;
constexpr efi::StringId kPromptString = 504;
constexpr uint32_t kEditField = 0x1001F;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kImage, kBandNode},
    {kTitleNode, kRootNode, wc::kTextLabel, kTitleNode, kTitleString, Kind::kText, item_code::kRunTimeText},
    {kPromptNode, kRootNode, wc::kTextLabel, kPromptNode, kPromptString, Kind::kText, item_code::kRunTimeText},
    {kFieldNode, kRootNode, wc::kEditBox, kFieldNode, 0, Kind::kText, kEditField},
    {kOkNode, kRootNode, wc::kPushButton, kOkNode, 56, Kind::kText, item_code::kFixedTextAction},
    {kCancelNode, kRootNode, wc::kPushButton, kCancelNode, 57, Kind::kText, item_code::kFixedTextAction},
};

constexpr auto kStyle2 = theme::DialogBand(229, 400);
constexpr auto kStyle3 = theme::DialogTitle(222, 239, 580);
constexpr auto kStyle4 = theme::DialogText(222, 275, 580, 190);
constexpr auto kStyle5 = theme::DialogField(222, 475, 522);
constexpr auto kStyle6 = theme::DialogButton(470, 526);
constexpr auto kStyle7 = theme::DialogButton(610, 526);

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage},
    {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kStyle2},
    {kTitleNode, kStyle3},
    {kPromptNode, kStyle4},
    {kFieldNode, kStyle5},
    {kOkNode, kStyle6},
    {kCancelNode, kStyle7},
};

// The driver's own title and prompt in each language of its package, read before a caller's texts are set over
// them and written back when the box closes: a later box without a package shows the driver's own texts again.
class KeptOwnTexts {
 public:
  KeptOwnTexts() : package_(engine::ResolvePackageList(engine::kOwnPackageList)) {
    const std::optional<std::string> languages = engine::GetSupportedLanguages(package_);
    if (!languages) return;
    for (size_t start = 0; start < languages->size();) {
      const size_t end = std::min(languages->find(';', start), languages->size());
      const std::string code = languages->substr(start, end - start);
      start = end + 1;
      if (code.empty()) continue;
      for (const efi::StringId id : {kTitleString, kPromptString}) {
        if (auto text = engine::HiiGetStringForLanguage(package_, id, code)) {
          kept_.push_back({code, id, std::move(*text)});
        }
      }
    }
  }
  ~KeptOwnTexts() {
    const efi::HiiStringProtocol* strings = engine::GetLibraryStringProtocol();
    if (strings == nullptr) return;
    for (const Kept& kept : kept_) {
      (void)strings->set_string(strings, package_, kept.id, kept.language.c_str(), kept.text.c_str(), nullptr);
    }
  }
  KeptOwnTexts(const KeptOwnTexts&) = delete;
  KeptOwnTexts& operator=(const KeptOwnTexts&) = delete;

 private:
  struct Kept {
    std::string language;
    efi::StringId id;
    std::u16string text;
  };
  efi::HiiHandle package_;
  std::vector<Kept> kept_;
};

std::u16string BufferText(std::span<const char16_t> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  return std::u16string(buffer.begin(), end);
}

}  // namespace

Status ShowEditBox(efi::HiiHandle package, efi::StringId title, efi::StringId prompt, std::span<char16_t> buffer) {
  if (buffer.empty()) return Status::kInvalidParameter;
  // The dialog shows the engine's own title and prompt strings; a caller's package lends them its texts until the
  // box closes.
  std::optional<KeptOwnTexts> own_texts;
  if (package != nullptr) {
    own_texts.emplace();
    (void)SetHiiStringF(engine::kOwnPackageList, kTitleString, u"%s",
                        engine::FetchHiiString(package, title).value_or(u""));
    (void)SetHiiStringF(engine::kOwnPackageList, kPromptString, u"%s",
                        engine::FetchHiiString(package, prompt).value_or(u""));
  }
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kLayout);
  if (!root) return Status::kOutOfResources;
  DialogRun run;
  bool taken = false;
  const size_t room = buffer.size() - 1;
  const auto take = [&](std::u16string_view text) {
    const size_t length = std::min(text.size(), room);
    std::copy_n(text.begin(), length, buffer.begin());
    buffer[length] = u'\0';
    taken = true;
    run.Close();
  };
  root->wants_action = true;
  root->descriptor->behaviour.cancel = [&](ItemDescriptor&) {
    run.Close();
    return true;
  };
  ItemNode* field = FindNodeByLayoutId(*root, kFieldNode);
  field->wants_action = true;
  field->storage_kind = toolkit::ItemStorageKind::kTextLength;
  const std::u16string start = BufferText(buffer);
  field->descriptor->behaviour.options = [room](const ItemDescriptor&) -> toolkit::ValueRecord {
    return toolkit::TextLengthRange{0, static_cast<uint16_t>(std::min<size_t>(room, 0xFFFF))};
  };
  field->descriptor->behaviour.text = [start](const ItemDescriptor&) { return std::optional(TextBytes(start)); };
  field->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData* data) {
    std::u16string text;
    if (data != nullptr) {
      for (size_t i = 0; i + 1 < data->value.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data->value[i] | data->value[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c);
      }
    }
    take(text);
  };
  ItemNode* ok = FindNodeByLayoutId(*root, kOkNode);
  ItemNode* cancel = FindNodeByLayoutId(*root, kCancelNode);
  ok->wants_action = cancel->wants_action = true;
  ok->descriptor->behaviour.commit = [&, field](ItemDescriptor&, const WidgetEventData*) {
    auto* box = static_cast<toolkit::CEditBox*>(field->control.get());
    take(box != nullptr ? std::u16string_view{box->edit_text()} : std::u16string_view{start});
  };
  cancel->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData*) { run.Close(); };
  ApplyStyleTable(*root, kStyles);
  run.Run(*root, field->descriptor.get());
  return taken ? Status::kSuccess : Status::kAborted;
}

}  // namespace kova::gui
