// The Ov Mode dashboard in a whole session on the test firmware: F7 shows it and goes back, the preset button steps
// from "Normal" to "KOVA Optimal" (kept in "Setup" byte 456 once the dashboard is left), and a new order of the boot
// rows goes into the cached "BootOrder" with a hidden option left in its slot; the memory-profile selector and the mode
// beside it. Another driver's SendForm session has neither the dashboard nor the frame's button for it.

#include <gtest/gtest.h>

#include <cstring>

#include "gui/dialogs/message_box.h"
#include "gui/fan/fan_page.h"
#include "gui/items/layout_table.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/date_time_page.h"
#include "gui/pages/front_page.h"
#include "gui/pages/ov_mode.h"
#include "gui/session/function_keys.h"
#include "gui/session/graphical_setup.h"
#include "platform/board/board_information.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "post/boot/boot_options.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr size_t kPresetByte = 456;
constexpr uint32_t kBootListNode = 45172;
constexpr uint32_t kSataListNode = 45116;
constexpr uint32_t kProfileSelectorNode = 45113;
constexpr uint32_t kProfileTextNode = 45114;
constexpr uint32_t kPresetButtonNode = 45165;
constexpr uint32_t kFrameOvModeButtonNode = 28717;

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kSetup, offset, MutableByteView(&value, 1)),
            Status::kSuccess);
  return value;
}

std::vector<uint16_t> CachedBootOrder() {
  const auto cached = engine::CacheCopyBuffer(engine::variable_index::kBootOrder);
  std::vector<uint16_t> order(cached ? cached->size() / 2 : 0);
  if (!order.empty()) std::memcpy(order.data(), cached->data(), order.size() * 2);
  return order;
}

engine::BootOptionRecord Option(uint16_t number, uint32_t attributes) {
  engine::BootOptionRecord option;
  option.number = number;
  option.attributes = attributes;
  option.name = u"Disk";
  option.device_path = {0x04, 0x04, 0x08, 0x00, u'a', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
  return option;
}

// Whether the frame's bottom bar shows its "OvMode(F7)" button.
bool OvModeButtonShown() {
  const gui::ItemNode* button = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), kFrameOvModeButtonNode);
  return button != nullptr && button->view && button->view->IsVisible();
}

// Graphical setup as the POST flow starts it, played by the steps and then left without saving: ESC, the leave
// box's Enter, the front page's "Continue". False when the script did not run to its end.
bool RunSetup(TestFirmware& firmware, std::vector<ScriptedKeys::Step> steps) {
  for (const auto key : {Press(kScanEscape), Type(u'\r'), Press(kScanRight), Type(u'\r')}) {
    steps.push_back([key] { return key; });
  }
  ScriptedKeys keys(std::move(steps));
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  return keys.finished();
}

TEST(OvModeSession, F7ShowsTheDashboardWhosePresetAndBootOrderReachTheCacheWhenItIsLeft) {
  std::vector<uint8_t> setup(459, 0);
  setup[kPresetByte] = 1;  // Normal
  GuiSession session(setup);
  TestFirmware& firmware = session.firmware();
  using Record = engine::BootOptionRecord;
  post::GetBootOptionTables().SetForTest(
      {Option(1, Record::kActive), Option(2, Record::kActive | Record::kHidden), Option(3, Record::kActive)}, {});
  firmware.variables().Put(u"BootOrder", efi::kGlobalVariableGuid, 7, std::vector<uint8_t>{1, 0, 2, 0, 3, 0});
  const auto shown = [] { return gui::GetFrontEnd().shown_page; };
  bool button_shown = false, on_dashboard = false, back_on_frame = false;
  size_t boot_rows = 0;
  uint8_t preset_after_leaving = 0;
  std::vector<uint16_t> order_after_leaving;
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        button_shown = OvModeButtonShown();
        return Press(gui::kScanF7);
      },
      [&] {
        on_dashboard = shown() != nullptr && shown() == gui::OvModeRoot();
        gui::ItemNode* list = gui::FindNodeByLayoutId(*gui::OvModeRoot(), kBootListNode);
        boot_rows = list->children.size();
        // The rows dragged into a new order, as the list reports it.
        const uint16_t dragged[] = {3, 1};
        toolkit::WidgetEventData data;
        data.value = ByteView(reinterpret_cast<const uint8_t*>(dragged), sizeof(dragged));
        list->descriptor->behaviour.commit(*list->descriptor, &data);
        return Type(u'\r');  // the preset button has the focus: the next preset
      },
      [] { return Press(gui::kScanF7); },
      [&] {
        back_on_frame = shown() == gui::AdvancedFrameRoot();
        preset_after_leaving = CachedSetupByte(kPresetByte);
        order_after_leaving = CachedBootOrder();
        return std::optional<toolkit::KeyRecord>();
      },
  };
  EXPECT_TRUE(RunSetup(firmware, std::move(steps)));
  post::GetBootOptionTables().SetForTest({}, {});
  EXPECT_TRUE(button_shown) << "the frame offers the dashboard";
  EXPECT_TRUE(on_dashboard) << "F7 shows the dashboard";
  EXPECT_EQ(boot_rows, 2u) << "no row for the hidden option";
  EXPECT_TRUE(back_on_frame) << "F7 goes back to Advanced Mode";
  EXPECT_EQ(preset_after_leaving, 2) << "KOVA Optimal follows Normal";
  EXPECT_EQ(order_after_leaving, (std::vector<uint16_t>{3, 2, 1})) << "the hidden option keeps its slot";
}

// Another driver's SendForm session has no dashboard: F7 leaves the frame shown, and the frame has no button for it.
TEST(OvModeSession, ASendFormSessionNeitherOffersNorOpensTheDashboard) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  bool button_shown = true, frame_after_f7 = false;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        button_shown = OvModeButtonShown();
        return Press(gui::kScanF7);
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        frame_after_f7 = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(frame_after_f7) << "F7 does nothing";
  EXPECT_FALSE(button_shown) << "no \"OvMode(F7)\" button";
}

// The fan page and the date page, opened from the dashboard, give the focus back to the control that had it.
TEST(OvModeSession, ThePagesOpenedFromTheDashboardGiveTheFocusBack) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  const auto shown = [] { return gui::GetFrontEnd().shown_page; };
  const toolkit::CView* preset = nullptr;
  const toolkit::CView* before = nullptr;
  const toolkit::CView* after_fans = nullptr;
  const toolkit::CView* after_date = nullptr;
  bool on_fan_page = false, on_date_page = false;
  std::vector<ScriptedKeys::Step> steps = {
      [] { return Press(gui::kScanF7); },
      [] { return Type(u'\t'); },  // from the preset button on to the next one
      [&] {
        preset = gui::FindNodeByLayoutId(*gui::OvModeRoot(), kPresetButtonNode)->view.get();
        before = gui::FocusedView();
        return Press(gui::kScanF6);
      },
      [&] {
        on_fan_page = shown() != nullptr && shown() == gui::FanPageRoot();
        return Press(kScanEscape);
      },
      [&] {
        after_fans = gui::FocusedView();
        gui::OpenDateTimePage();
        on_date_page = shown() != nullptr && shown() == gui::DateTimePageRoot();
        return Press(kScanEscape);
      },
      [&] {
        after_date = gui::FocusedView();
        return Press(gui::kScanF7);
      },
  };
  EXPECT_TRUE(RunSetup(session.firmware(), std::move(steps)));
  EXPECT_TRUE(on_fan_page);
  EXPECT_TRUE(on_date_page);
  ASSERT_NE(before, nullptr);
  EXPECT_NE(before, preset) << "Tab moved the focus on";
  EXPECT_EQ(after_fans, before) << "back from the fan page";
  EXPECT_EQ(after_date, before) << "back from the date page";
}

TEST(OvModeSession, Byte455StartsOnTheDashboardAndByte252LeavesTheSataPanelItsTitleAlone) {
  std::vector<uint8_t> setup(459, 0);
  setup[455] = 1;
  setup[252] = 1;
  GuiSession session(setup);
  bool started_on_dashboard = false;
  size_t ports = 99;
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        started_on_dashboard = gui::GetFrontEnd().shown_page != nullptr &&
                               gui::GetFrontEnd().shown_page == gui::OvModeRoot() &&
                               gui::GetFrontEnd().setup_page == gui::OvModeRoot();
        ports = gui::FindNodeByLayoutId(*gui::OvModeRoot(), kSataListNode)->children.size();
        return Press(gui::kScanF7);
      },
  };
  EXPECT_TRUE(RunSetup(session.firmware(), std::move(steps)));
  EXPECT_TRUE(started_on_dashboard);
  EXPECT_EQ(ports, 0u);
}

// A memory-profile service that offers profile 2 alone and has none chosen; the memory runs in its own mode.
uint8_t EFIAPI OnlyProfile2() { return 2; }
Status EFIAPI ApplyNothing(uint8_t) { return Status::kSuccess; }
void EFIAPI NoneChosen(uint8_t* option) { *option = 0xFF; }

std::optional<Bytes> NodeValue(uint32_t layout_id) {
  const gui::ItemNode* node = gui::FindNodeByLayoutId(*gui::OvModeRoot(), layout_id);
  return node->descriptor->behaviour.text(*node->descriptor);
}

std::u16string NodeText(uint32_t layout_id) {
  const auto text = NodeValue(layout_id);
  std::u16string out(text ? text->size() / 2 : 0, u'\0');
  if (!out.empty()) std::memcpy(out.data(), text->data(), out.size() * 2);
  return out.substr(0, out.find(u'\0'));
}

TEST(OvModeSession, WithNoProfileChosenTheSelectorSaysDisabledAndTheTextNamesTheMemoryMode) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  board::MemoryProfileProtocol profiles{};
  profiles.profile_mask = OnlyProfile2;
  profiles.apply_option = ApplyNothing;
  profiles.current_option = NoneChosen;
  std::u16string_view(u"DDR4-2666 Auto").copy(profiles.mode_name, board::MemoryProfileProtocol::kModeNameCharacters);
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &profiles), Status::kSuccess);
  std::u16string mode_text;
  std::optional<Bytes> selector;
  std::vector<ScriptedKeys::Step> steps = {
      [] { return Press(gui::kScanF7); },
      [&] {
        mode_text = NodeText(kProfileTextNode);
        selector = NodeValue(kProfileSelectorNode);
        return Press(gui::kScanF7);
      },
  };
  EXPECT_TRUE(RunSetup(session.firmware(), std::move(steps)));
  EXPECT_EQ(selector, (Bytes{1, 0})) << "mask 2: Profile#2, Disabled";
  EXPECT_EQ(mode_text, u"DDR4-2666 Auto");
}

}  // namespace
}  // namespace kova::test
