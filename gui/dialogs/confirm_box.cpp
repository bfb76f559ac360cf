#include "gui/dialogs/confirm_box.h"

#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/styles.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum BoxNode : uint32_t { kRootNode = 1, kScrimNode, kPanelNode, kTitleNode, kMessageNode, kOkNode, kCancelNode };
constexpr efi::StringId kOkText = 56;
constexpr efi::StringId kCancelText = 57;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kScrimNode, kRootNode, wc::kPageContainer, kScrimNode},
    {kPanelNode, kRootNode, wc::kPageContainer, kPanelNode},
    {kTitleNode, kPanelNode, wc::kTextLabel, kTitleNode, 0, Kind::kText, item_code::kFixedText},
    {kMessageNode, kPanelNode, wc::kTextLabel, kMessageNode, 0, Kind::kText, item_code::kFixedText},
    {kOkNode, kPanelNode, wc::kPushButton, kOkNode, kOkText, Kind::kText, item_code::kFixedTextAction},
    {kCancelNode, kPanelNode, wc::kPushButton, kCancelNode, kCancelText, Kind::kText, item_code::kFixedTextAction},
};

using namespace theme;  // NOLINT(google-build-using-namespace): the table reads as the box it makes

constexpr int32_t kButtonWidth = 120;
constexpr auto kRootStyle = Place(0, 0, 1024, 768);
constexpr auto kScrimStyle = Join(kRootStyle, std::array{Background(kScrim)});
constexpr auto kPanelStyle = Join(Place(287, 274, 450, 190), std::array{Background(kDialog)});
constexpr auto kTitleStyle = Join(Place(24, 16, 402, 28), std::array{TextColour(kAccent), FontSize(kBodySize)});
constexpr auto kMessageStyle = Join(Place(24, 56, 402, 60), std::array{TextColour(kValue), FontSize(kBodySize)});
constexpr auto DialogButton(int32_t x) {
  return Join(Place(x, 136, kButtonWidth, 30), ButtonText(kButtonWidth, kBodySize, kValue), kAccentButtonLook,
              std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});
}
constexpr auto kOkStyle = DialogButton(86);
constexpr auto kCancelStyle = DialogButton(244);

constexpr StyleList kStyles[] = {{kRootNode, kRootStyle},    {kScrimNode, kScrimStyle},     {kPanelNode, kPanelStyle},
                                 {kTitleNode, kTitleStyle},  {kMessageNode, kMessageStyle}, {kOkNode, kOkStyle},
                                 {kCancelNode, kCancelStyle}};

}  // namespace

bool ShowConfirmBox(efi::StringId title, efi::StringId message) {
  FrontEndState& state = GetFrontEnd();
  std::unique_ptr<ItemNode> box = BuildPageFromLayout(kLayout);
  if (!box) return false;
  bool answer = false;
  const auto close = [&answer](bool value) {
    answer = value;
    toolkit::GetUiApp().CloseModal();
  };
  FindNodeByLayoutId(*box, kTitleNode)->descriptor->string_id = title;
  FindNodeByLayoutId(*box, kMessageNode)->descriptor->string_id = message;
  ItemNode* ok = FindNodeByLayoutId(*box, kOkNode);
  ItemNode* cancel = FindNodeByLayoutId(*box, kCancelNode);
  ok->wants_action = cancel->wants_action = box->wants_action = true;
  ok->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData*) { close(true); };
  cancel->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData*) { close(false); };
  box->descriptor->behaviour.cancel = [&](ItemDescriptor&) {
    close(false);
    return true;
  };
  ApplyStyleTable(*box, kStyles);

  ItemNode* covered = state.shown_page;
  const ItemDescriptor* focus = state.focused_descriptor;
  const toolkit::WeakRef<toolkit::CView> previous_focus(FocusedView());
  const bool was_modal = state.modal_popup;
  state.modal_popup = true;
  ShowPageNode(box.get(), ok->descriptor.get());
  toolkit::GetUiApp().RunModalLoop();
  state.modal_popup = was_modal;
  ReleaseItemWidget(*box);
  if (covered != nullptr) ShowPageNode(covered, focus);
  if (toolkit::CView* view = previous_focus.get()) toolkit::GetUiApp().SetKeyFocus(view);
  return answer;
}

}  // namespace kova::gui
