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
#include "platform/firmware.h"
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
  // An open or update runs the modal loop in the box until a close from inside the loop asks it to end.
  bool waiting = false;
  bool close_requested = false;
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

// The pointer stays out of sight while the box is up: nothing on the screen can be clicked meanwhile.
void ShowPointer(bool shown);

void CloseBox() {
  ProgressState& state = State();
  ItemNode* covered = state.covered;
  const ItemDescriptor* focus = state.covered_focus;
  FreeProgressBox();
  ShowPointer(true);
  if (covered != nullptr) ShowPageNode(covered, focus);
}

// Shows the box and runs the modal loop: one pass when the caller set the one-pass flag, otherwise until a close
// made from inside the loop. A box that waits already is only brought up to date; its loop draws it.
void RunBox() {
  FrontEndState& front = GetFrontEnd();
  ProgressState& state = State();
  if (state.waiting) {
    ApplyItemDirtyLevel(*state.root);
    return;
  }
  const bool was_modal = front.modal_popup;
  front.modal_popup = true;
  ShowPageNode(state.root.get(), nullptr);
  toolkit::CUiApp& app = toolkit::GetUiApp();
  if (toolkit::ModalSinglePass) {
    app.RunModalLoop();
  } else {
    state.waiting = true;
    state.close_requested = false;
    while (state.waiting && !state.close_requested && !app.IsStopping()) app.RunModalLoop();
    state.waiting = false;
  }
  front.modal_popup = was_modal;
  if (state.close_requested) CloseBox();
}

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
      RunBox();
      return Status::kSuccess;
    case ProgressAction::kUpdate:
      if (!has_out) return Status::kUnsupported;
      Build();
      if (!state.root) return Status::kOutOfResources;
      state.progress = ProgressText(percent, state.dots);
      if (percent >= 100) ++state.dots;
      Refresh(title, text, percent);
      RunBox();
      return Status::kSuccess;
    case ProgressAction::kClose:
      // A box that waits is taken down by the call that waits in it, once its loop has ended.
      if (state.waiting) {
        state.close_requested = true;
        toolkit::GetUiApp().CloseModal();
        return Status::kSuccess;
      }
      CloseBox();
      return Status::kSuccess;
    default:
      return Status::kSuccess;
  }
}

Status ShowProgressBoxSlot(uint8_t action, std::u16string_view title, std::u16string_view text, uint64_t percent,
                           bool has_out) {
  const efi::SystemTable* system = GetSystemTable();
  if (system == nullptr || system->con_out == nullptr) return Status::kNotReady;
  const bool single = toolkit::ModalSinglePass;
  toolkit::ModalSinglePass = true;
  const Status status = ShowProgressBox(action, title, text, percent, has_out);
  toolkit::ModalSinglePass = single;
  return status;
}

bool ProgressBoxShown() { return State().root != nullptr; }
bool ProgressBoxWaiting() { return State().waiting; }

void FreeProgressBox() {
  ProgressState& state = State();
  const bool waiting = state.waiting;
  if (state.root) ReleaseItemWidget(*state.root);
  state = ProgressState{};
  // A call that waits in the box stops waiting.
  if (waiting) toolkit::GetUiApp().CloseModal();
}

}  // namespace kova::gui
