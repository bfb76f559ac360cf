#include "gui/pages/boot_menu.h"

#include <cstdio>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/front_page.h"
#include "gui/theme/styles.h"
#include "platform/efi/pointer_service.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "post/boot/launch.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

constexpr efi::StringId kBootMenuTitle = 502;
constexpr efi::StringId kSelectBootDevice = 78;
constexpr efi::StringId kEnterSetupEntry = 83;
constexpr efi::StringId kCancelText = 57;
constexpr efi::StringId kNoBootableDevice = 1147;

enum MenuNode : uint32_t {
  kRootNode = 1,
  kDimNode,
  kBandNode,
  kPanelNode,
  kTitleNode,
  kRuleNode,
  kListNode,
  kCancelNode
};

constexpr LayoutRow kLayout[] = {
    {kRootNode, 0, wc::kPopup, kRootNode, 0, Kind::kNone, item_code::kDialogRoot},
    {kDimNode, kRootNode, wc::kPageContainer, kDimNode},
    {kBandNode, kRootNode, wc::kPageContainer, kBandNode},
    {kPanelNode, kRootNode, wc::kPanel, kPanelNode},
    {kTitleNode, kPanelNode, wc::kTextLabel, kTitleNode, 0, Kind::kText, item_code::kRunTimeText},
    {kRuleNode, kPanelNode, wc::kSeparatorLine, kRuleNode},
    {kListNode, kPanelNode, wc::kListBox, kListNode, 0, Kind::kOption, 0x1001E},
    {kCancelNode, kRootNode, wc::kPushButton, kCancelNode, kCancelText, Kind::kText, item_code::kRunTimeText},
};

using namespace theme;  // the table reads as the popup it makes

constexpr auto kRootStyle = Place(0, 0, 1024, 786);
constexpr auto kDimStyle = Join(Place(0, 0, 1024, 786), std::array{Background(kScrim)});
constexpr auto kBandStyle = Join(Place(0, 229, 1024, 410), std::array{Background(kBand)});
constexpr auto kPanelStyle = Join(Place(256, 239, 512, 340), std::array{Attr(toolkit::attr::kLayoutValue0 + 5, 6)});
constexpr auto kTitleStyle = Join(Place(0, 0, 512, 30), std::array{TextColour(kAccent), FontSize(18)});
constexpr auto kRuleStyle = Join(Place(0, 0, 512, 10), std::array{TextColour(kRule)});
constexpr auto kListStyle = Join(
    Place(0, 0, 512, 290), TextLook(kValue),
    std::array{Attr(toolkit::attr::kListTextColour, kLabel), Attr(toolkit::attr::kListBackground, kBand),
               Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
               Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
               Attr(toolkit::attr::kListOverBackground, kRaised)});
constexpr auto kCancelStyle =
    Join(Place(638, 594, 130, 35), ButtonText(130, kBodySize, kValue), kAccentButtonLook,
         std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});

constexpr StyleList kStyles[] = {{kRootNode, kRootStyle},   {kDimNode, kDimStyle},      {kBandNode, kBandStyle},
                                 {kPanelNode, kPanelStyle}, {kTitleNode, kTitleStyle},  {kRuleNode, kRuleStyle},
                                 {kListNode, kListStyle},   {kCancelNode, kCancelStyle}};

// Runs the list as a modal popup over whatever is shown; the chosen line, or none after ESC or Cancel.
std::optional<size_t> RunBootList(efi::StringId title, const std::vector<std::u16string>& lines) {
  FrontEndState& state = GetFrontEnd();
  std::unique_ptr<ItemNode> popup = BuildPageFromLayout(kLayout);
  if (!popup) return std::nullopt;
  std::optional<size_t> chosen;
  const auto close = [&chosen](std::optional<size_t> line) {
    chosen = line;
    toolkit::GetUiApp().CloseModal();
  };
  FindNodeByLayoutId(*popup, kTitleNode)->descriptor->string_id = title;
  ItemNode* list = FindNodeByLayoutId(*popup, kListNode);
  ItemNode* cancel = FindNodeByLayoutId(*popup, kCancelNode);
  popup->wants_action = list->wants_action = cancel->wants_action = true;
  list->storage_kind = toolkit::ItemStorageKind::kOptionList;
  list->descriptor->behaviour.options = [&lines](const ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    for (size_t i = 0; i < lines.size(); ++i) options.options.push_back({lines[i], i});
    return options;
  };
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> { return Bytes(8, 0); };
  list->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData* data) {
    if (data != nullptr && data->number < lines.size()) close(data->number);
  };
  list->descriptor->behaviour.cancel = [&](ItemDescriptor&) {
    close(std::nullopt);
    return true;
  };
  popup->descriptor->behaviour.cancel = list->descriptor->behaviour.cancel;
  cancel->descriptor->behaviour.commit = [&](ItemDescriptor&, const WidgetEventData*) { close(std::nullopt); };
  ApplyStyleTable(*popup, kStyles);

  ItemNode* covered = state.shown_page;
  const ItemDescriptor* focus = state.focused_descriptor;
  const bool was_modal = state.modal_popup;
  state.modal_popup = true;
  ShowPageNode(popup.get(), list->descriptor.get());
  toolkit::GetUiApp().RunModalLoop();
  state.modal_popup = was_modal;
  ReleaseItemWidget(*popup);
  if (covered != nullptr) ShowPageNode(covered, focus);
  return chosen;
}

// The pointer service rests while an image runs, so that what the pointer does there is not taken for setup's.
void StopPointer() {
  if (auto* pointer = LocateProtocol<efi::PointerServiceProtocol>()) {
    (void)pointer->stop(pointer);
    (void)pointer->release(pointer);
  }
}

void RestartPointer() {
  if (auto* pointer = LocateProtocol<efi::PointerServiceProtocol>()) {
    (void)pointer->set_mode(pointer, efi::PointerMode::kTracking);
    (void)pointer->restart(pointer);
  }
}

// The display's size now; none without a display.
std::optional<post::Size> DisplaySize() {
  const efi::GraphicsOutputProtocol* gop = toolkit::GetScreenBlitter().gop();
  if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return std::nullopt;
  return post::Size{gop->mode->info->horizontal_resolution, gop->mode->info->vertical_resolution};
}

// An image may leave the display in a mode of its own: the mode nearest the saved one comes back before the saved
// screen does.
void RestoreSavedScreen(std::optional<post::Size> saved) {
  if (saved && DisplaySize() != saved) (void)post::PickNearestGopMode(*saved);
  toolkit::GetScreenBlitter().RestoreScreen();
}

void RunWithPointerResting(const std::function<void()>& launch) {
  StopPointer();
  launch();
  RestartPointer();
}

}  // namespace

size_t EntryForLine(size_t line, std::span<const uint8_t> disabled) {
  size_t seen = 0;
  for (size_t entry = 0; entry < disabled.size(); ++entry) {
    if (disabled[entry]) continue;
    if (seen++ == line) return entry;
  }
  return disabled.size();
}

std::vector<std::u16string> BootMenuEntryNames() {
  (void)post::InitBootNowMenu();
  std::vector<std::u16string> names;
  for (const post::BootNowEntry& entry : post::BootNowEntries()) names.push_back(entry.name);
  return names;
}

void ShowBootMenu() {
  const std::vector<std::u16string> names = BootEntryNames();
  const size_t count = names.size();
  std::vector<uint8_t> disabled(count);
  std::vector<std::u16string> lines;
  for (size_t n = 0; n < count; ++n) {
    disabled[n] = post::IsBootEntryDisabled(n, false, true) ? 1 : 0;
    if (!disabled[n]) lines.push_back(names[n]);
  }
  if (lines.empty()) {
    (void)ShowMessageBoxIds(kBootMenuTitle, kNoBootableDevice, MessageBoxType::kOk, nullptr);
    return;
  }
  const std::optional<size_t> line = RunBootList(kBootMenuTitle, lines);
  // Setup-only boot flows launch nothing.
  if (!line || post::GetPostFlow().setup_only_flow) return;
  const size_t entry = EntryForLine(*line, disabled);
  LaunchWithScreenSaved([entry] { (void)post::BootEntryByIndex(entry); });
}

void LaunchWithScreenSaved(const std::function<void()>& launch) {
  const std::optional<post::Size> saved = DisplaySize();
  toolkit::GetScreenBlitter().SaveScreen();
  RunWithPointerResting(launch);
  RestoreSavedScreen(saved);
  FrontEndState& state = GetFrontEnd();
  if (state.setup_page != nullptr) ShowPageNode(state.setup_page, state.focused_descriptor);
}

void LeaveGraphicalToBootMenu() {
  const std::optional<post::Size> saved = DisplaySize();
  toolkit::GetScreenBlitter().SaveScreen();
  // The entries that can boot, then "Enter Setup"; a disabled entry is not offered.
  const std::vector<std::u16string> names = BootMenuEntryNames();
  std::vector<uint8_t> disabled(names.size());
  std::vector<std::u16string> lines;
  for (size_t n = 0; n < names.size(); ++n) {
    disabled[n] = post::IsBootEntryDisabled(n, false, true) ? 1 : 0;
    if (!disabled[n]) lines.push_back(names[n]);
  }
  lines.push_back(engine::FetchHiiString(engine::kOwnPackageList, kEnterSetupEntry).value_or(u"Enter Setup"));
  post::ChosenBootMenuIndex = 0;
  char text[64];
  snprintf(text, sizeof text, "kova-setup: boot menu shows %zu entries\n", lines.size() - 1);
  DebugLog(text);
  const std::optional<size_t> line = RunBootList(kSelectBootDevice, lines);
  if (!line) {
    // Left without a choice: the board hears of it, and the first entry boots.
    engine::InvokeHook(engine::HookId::kResumeNormalBoot, engine::DoNothing);
  } else if (*line + 1 == lines.size()) {
    post::GetPostFlow().enter_setup_requested = true;
  } else {
    post::ChosenBootMenuIndex = static_cast<uint16_t>(EntryForLine(*line, disabled));
  }
  RunWithPointerResting([] { engine::InvokeHook(engine::HookId::kBootSelectedOption, post::BootBbsSelection); });
  RestoreSavedScreen(saved);
}

}  // namespace kova::gui
