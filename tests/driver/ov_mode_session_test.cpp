// The Ov Mode dashboard in a whole session on the test firmware: F7 shows it and goes back, the preset button steps
// from "Normal" to "KOVA Optimal" (kept in "Setup" byte 456 once the dashboard is left), and a new order of the boot
// rows goes into the cached "BootOrder" with a hidden option left in its slot.

#include <gtest/gtest.h>

#include <cstring>

#include "gui/dialogs/message_box.h"
#include "gui/items/layout_table.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/front_page.h"
#include "gui/pages/ov_mode.h"
#include "gui/session/function_keys.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/guids.h"
#include "post/boot/boot_options.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr size_t kPresetByte = 456;
constexpr uint32_t kBootListNode = 45172;
constexpr uint32_t kSataListNode = 45116;

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(&value, 1)), Status::kSuccess);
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
  bool on_dashboard = false, back_on_frame = false;
  size_t boot_rows = 0;
  uint8_t preset_after_leaving = 0;
  std::vector<uint16_t> order_after_leaving;
  ScriptedKeys keys({
      [] { return Press(gui::kScanF7); },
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
        return Press(kScanEscape);
      },
      [] { return Type(u'\r'); },        // leave without saving: the front page
      [] { return Press(kScanRight); },  // from "Setup" to "Continue"
      [] { return Type(u'\r'); },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  post::GetBootOptionTables().SetForTest({}, {});
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(on_dashboard) << "F7 shows the dashboard";
  EXPECT_EQ(boot_rows, 2u) << "no row for the hidden option";
  EXPECT_TRUE(back_on_frame) << "F7 goes back to Advanced Mode";
  EXPECT_EQ(preset_after_leaving, 2) << "KOVA Optimal follows Normal";
  EXPECT_EQ(order_after_leaving, (std::vector<uint16_t>{3, 2, 1})) << "the hidden option keeps its slot";
}

TEST(OvModeSession, Byte455StartsOnTheDashboardAndByte252LeavesTheSataPanelItsTitleAlone) {
  std::vector<uint8_t> setup(459, 0);
  setup[455] = 1;
  setup[252] = 1;
  GuiSession session(setup);
  TestFirmware& firmware = session.firmware();
  bool started_on_dashboard = false;
  size_t ports = 99;
  ScriptedKeys keys({
      [&] {
        started_on_dashboard = gui::GetFrontEnd().shown_page != nullptr &&
                               gui::GetFrontEnd().shown_page == gui::OvModeRoot() &&
                               gui::GetFrontEnd().setup_page == gui::OvModeRoot();
        ports = gui::FindNodeByLayoutId(*gui::OvModeRoot(), kSataListNode)->children.size();
        return Press(gui::kScanF7);
      },
      [] { return Press(kScanEscape); },
      [] { return Type(u'\r'); },
      [] { return Press(kScanRight); },
      [] { return Type(u'\r'); },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  EXPECT_EQ(gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(started_on_dashboard);
  EXPECT_EQ(ports, 0u);
}

}  // namespace
}  // namespace kova::test
