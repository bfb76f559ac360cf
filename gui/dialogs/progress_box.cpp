#include "gui/dialogs/progress_box.h"

#include <algorithm>
#include <memory>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/hii_text.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/dialog_styles.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

enum ProgressNode : uint32_t {
  kRootNode = 69,
  kDimmingNode = 70,
  kBandNode = 71,
  kTitleNode = 72,
  kTextNode = 73,
  kProgressNode = 74,
  kBarNode = 75,
};
constexpr uint32_t kProgressRoot = 0x10120;
constexpr uint32_t kProgressBar = 0x10121;
constexpr efi::StringId kTitleString = 118;
constexpr efi::StringId kTextString = 119;

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, kProgressRoot},
    {kDimmingNode, kRootNode, wc::kImage, kDimmingNode},
    {kBandNode, kRootNode, wc::kImage, kBandNode},
    {kTitleNode, kRootNode, wc::kTextLabel, kTitleNode, kTitleString, Kind::kText, item_code::kRunTimeText},
    {kTextNode, kRootNode, wc::kTextLabel, kTextNode, kTextString, Kind::kText, item_code::kRunTimeText},
    {kProgressNode, kRootNode, wc::kTextLabel, kProgressNode, 0, Kind::kText, item_code::kRunTimeText},
    {kBarNode, kRootNode, wc::kValueBar, kBarNode, 0, Kind::kU32, kProgressBar},
};

constexpr auto kStyle2 = theme::DialogBand(229, 350);
constexpr auto kStyle3 = theme::DialogTitle(225, 254, 600);
constexpr auto kStyle4 = theme::DialogText(225, 304, 600, 90);
constexpr auto kStyle5 = theme::DialogText(300, 404, 400, 24);
constexpr auto kStyle6 = Join(Place(300, 450, 400, 30), std::array{Background(theme::kRaised)});

constexpr StyleList kStyles[] = {
    {kRootNode, theme::kDialogPage},
    {kDimmingNode, theme::kDialogDimming},
    {kBandNode, kStyle2},
    {kTitleNode, kStyle3},
    {kTextNode, kStyle4},
    {kProgressNode, kStyle5},
    {kBarNode, kStyle6},
};

struct ProgressState {
  std::unique_ptr<ItemNode> root;
  ItemNode* covered = nullptr;
  const ItemDescriptor* covered_focus = nullptr;
  uint32_t percent = 0;
  std::u16string progress;
  uint32_t dots = 0;
};
ProgressState& State() {
  static ProgressState state;
  return state;
}

void Build() {
  ProgressState& state = State();
  if (state.root) return;
  state.covered = GetFrontEnd().shown_page;
  state.covered_focus = GetFrontEnd().focused_descriptor;
  state.root = BuildPageFromLayout(kLayout);
  if (!state.root) return;
  FindNodeByLayoutId(*state.root, kProgressNode)->descriptor->behaviour.text = [](const ItemDescriptor&) {
    return std::optional(TextBytes(State().progress));
  };
  // The bar keeps a copy of the value: the caller's number may be gone when the bar is drawn.
  FindNodeByLayoutId(*state.root, kBarNode)->descriptor->behaviour.text = [](const ItemDescriptor&) {
    const uint32_t value = State().percent;
    return std::optional(Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
  };
  ApplyStyleTable(*state.root, kStyles);
}

void Refresh(std::u16string_view title, std::u16string_view text, uint64_t percent) {
  ProgressState& state = State();
  (void)SetHiiStringF(engine::kOwnPackageList, kTitleString, u"%s", title);
  (void)SetHiiStringF(engine::kOwnPackageList, kTextString, u"%s", text);
  state.percent = static_cast<uint32_t>(std::min<uint64_t>(percent, 100));
  ForEachNode(*state.root, [](ItemNode& node) {
    if (node.descriptor) node.Raise(dirty::kFull);
  });
}

// One pass of the modal loop draws the box and lets input through; the box never waits.
void ShowOnePass() {
  FrontEndState& front = GetFrontEnd();
  ProgressState& state = State();
  const bool was_modal = front.modal_popup;
  front.modal_popup = true;
  ShowPageNode(state.root.get(), nullptr);
  const bool single = toolkit::ModalSinglePass;
  toolkit::ModalSinglePass = true;
  toolkit::GetUiApp().RunModalLoop();
  toolkit::ModalSinglePass = single;
  front.modal_popup = was_modal;
}

// The pointer stays out of sight while the box is up: nothing on the screen can be clicked meanwhile.
void ShowPointer(bool shown) {
  if (toolkit::CView* pointer = toolkit::GetRenderManager().pointer_view()) {
    pointer->SetVisible(shown);
    pointer->InvalidateRegion();
  }
  if (auto* service = LocateProtocol<efi::PointerServiceProtocol>()) {
    (void)service->set_visibility(service, shown ? efi::PointerVisibility::kShown : efi::PointerVisibility::kHidden);
  }
}

}  // namespace

std::u16string ProgressText(uint64_t percent, uint32_t dots) {
  std::u16string text = Sprintf(u"Progress: %d%%", static_cast<int>(std::min<uint64_t>(percent, 99)));
  if (percent >= 100) text.append(dots % 4, u'.');
  return text;
}

Status ShowProgressBox(uint8_t action, std::u16string_view title, std::u16string_view text, uint64_t percent,
                       bool has_out) {
  ProgressState& state = State();
  switch (static_cast<ProgressAction>(action)) {
    case ProgressAction::kOpen:
      Build();
      if (!state.root) return Status::kOutOfResources;
      state.dots = 0;
      state.progress.clear();
      Refresh(title, text, percent);
      ShowPointer(false);
      ShowOnePass();
      return Status::kSuccess;
    case ProgressAction::kUpdate:
      if (!has_out) return Status::kUnsupported;
      Build();
      if (!state.root) return Status::kOutOfResources;
      state.progress = ProgressText(percent, state.dots);
      if (percent >= 100) ++state.dots;
      Refresh(title, text, percent);
      ShowOnePass();
      return Status::kSuccess;
    case ProgressAction::kClose: {
      ItemNode* covered = state.covered;
      const ItemDescriptor* focus = state.covered_focus;
      FreeProgressBox();
      ShowPointer(true);
      if (covered != nullptr) ShowPageNode(covered, focus);
      return Status::kSuccess;
    }
    default:
      return Status::kSuccess;
  }
}

bool ProgressBoxShown() { return State().root != nullptr; }

void FreeProgressBox() {
  ProgressState& state = State();
  if (state.root) ReleaseItemWidget(*state.root);
  state = ProgressState{};
}

}  // namespace kova::gui
