// A seeded walk of random keys and clicks through the whole graphical setup on the test firmware: the board's own
// forms and the driver's own strings, entered as the power-on flow enters it, with every tab, dialog and tool page
// that keys and clicks reach. Setup is entered again whenever it ends, until the walk has taken all of its steps;
// the sanitizers catch a fault, and a watchdog a pass that never comes back to read the next key.
//
// KOVA_WALK_SEED and KOVA_WALK_STEPS run a longer or another walk:
//   KOVA_WALK_SEED=7 KOVA_WALK_STEPS=200000 ctest --test-dir build -R SetupWalk --output-on-failure

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "board/setup_driver.h"
#include "driver/driver_entry.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/setup_data.h"
#include "gui/dialogs/message_box.h"
#include "gui/fan/fan_page.h"
#include "gui/items/item_tree.h"
#include "gui/pages/date_time_page.h"
#include "gui/pages/front_page.h"
#include "gui/pages/ov_mode.h"
#include "gui/pages/vovuvarade_page.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "post/flow/post_front_end.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {
namespace {

constexpr uint32_t kDefaultSeed = 20261229;
constexpr uint64_t kDefaultSteps = 6000;
constexpr auto kLongestPass = std::chrono::seconds(120);
constexpr efi::Guid kLatinFont = {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}};
constexpr uint8_t kFreeformFile = 0x02;
constexpr uint8_t kRawSection = 0x19;

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::strtoull(text, nullptr, 0) : fallback;
}

Bytes ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The firmware's pointer service, where the walk puts it.
struct WalkPointer {
  static inline int32_t x = 512, y = 384;
  static inline efi::PointerStateCode code = efi::PointerStateCode::kNone;

  static Status EFIAPI Ok(efi::PointerServiceProtocol*) { return Status::kSuccess; }
  static Status EFIAPI SetRange(efi::PointerServiceProtocol*, int32_t, int32_t, int32_t, int32_t) {
    return Status::kSuccess;
  }
  static Status EFIAPI Position(efi::PointerServiceProtocol*, int32_t* px, int32_t* py, uint32_t* buttons) {
    *px = x, *py = y;
    *buttons = code == efi::PointerStateCode::kLeftButton ? 1 : code == efi::PointerStateCode::kRightButton ? 2 : 0;
    return Status::kSuccess;
  }
  static Status EFIAPI SetMode(efi::PointerServiceProtocol*, efi::PointerMode) { return Status::kSuccess; }
  static Status EFIAPI State(efi::PointerServiceProtocol*, efi::PointerStateCode* out) {
    *out = code;
    return Status::kSuccess;
  }
  static Status EFIAPI Visibility(efi::PointerServiceProtocol*, efi::PointerVisibility) { return Status::kSuccess; }
  static bool EFIAPI Busy(efi::PointerServiceProtocol*) { return code != efi::PointerStateCode::kNone; }

  static efi::PointerServiceProtocol Protocol() {
    efi::PointerServiceProtocol protocol{};
    protocol.poll = protocol.restart = protocol.stop = protocol.release = protocol.per_pass = Ok;
    protocol.set_range = SetRange;
    protocol.get_position = Position;
    protocol.set_mode = SetMode;
    protocol.get_state = State;
    protocol.set_visibility = Visibility;
    protocol.is_busy = Busy;
    return protocol;
  }
};

// The walk's keyboard: at every read (one a pass, in the main loop and in every dialog) it takes one step, which
// may press a key, move the pointer or press and let go of a button. Once the steps are spent, every read closes
// the dialog that reads and stops the loop, so that each level of setup comes back out.
class RandomWalk final : public toolkit::CKeyInput {
 public:
  RandomWalk(uint32_t seed, uint64_t steps) : random_(seed), steps_(steps) {}

  std::optional<toolkit::KeyRecord> ReadKey() override {
    ++reads;
    Note();
    if (taken_ >= steps_) {
      toolkit::GetUiApp().CloseModal();
      toolkit::GetUiApp().Stop();
      return std::nullopt;
    }
    ++taken_;
    // A held button goes up on the next pass: a click, or the end of a short drag.
    if (WalkPointer::code != efi::PointerStateCode::kNone && Chance(3, 4)) {
      WalkPointer::code = efi::PointerStateCode::kNone;
      return std::nullopt;
    }
    const uint32_t choice = Below(100);
    if (choice < 25) return std::nullopt;  // a pass without input: timers, ticks, slides
    if (choice < 40) {
      MovePointer();
      if (Chance(2, 3)) WalkPointer::code = PointerCode();
      return std::nullopt;
    }
    return NextKey();
  }
  bool IsKeyCodeService() const override { return false; }

  // Where the walk has been: the forms shown, whether a question box and the front page came up, and the tool pages
  // it reached.
  std::set<uint16_t> forms;
  bool saw_message_box = false;
  bool saw_front_page = false;
  bool saw_ov_mode = false;
  bool saw_fan_page = false;
  bool saw_favourites = false;
  bool saw_date_page = false;

  bool spent() const { return taken_ >= steps_; }
  uint64_t taken() const { return taken_; }
  std::atomic<uint64_t> reads{0};

 private:
  void Note() {
    const gui::FrontEndState& state = gui::GetFrontEnd();
    if (state.current_form_page != nullptr && state.current_form_page->descriptor) {
      forms.insert(state.current_form_page->descriptor->form_id);
    }
    saw_message_box = saw_message_box || (state.shown_page != nullptr && state.shown_page == gui::MessageBoxRoot());
    saw_front_page = saw_front_page || (state.shown_page != nullptr && state.shown_page == gui::FrontPageRoot());
    const auto shown = [&state](const gui::ItemNode* page) { return page != nullptr && state.shown_page == page; };
    saw_ov_mode = saw_ov_mode || shown(gui::OvModeRoot());
    saw_fan_page = saw_fan_page || shown(gui::FanPageRoot());
    saw_favourites = saw_favourites || shown(gui::VoVuvaradeRoot());
    saw_date_page = saw_date_page || shown(gui::DateTimePageRoot());
  }

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  bool Chance(uint32_t in, uint32_t of) { return Below(of) < in; }

  void MovePointer() {
    // Mostly where setup has its controls: the tab bar, the rows, the dialog band, the function key line, and the
    // clock that the frame and the dashboard share.
    static constexpr struct {
      int32_t x0, y0, x1, y1;
    } kAreas[] = {{0, 0, 1024, 768},   {40, 80, 800, 112},  {0, 110, 840, 580},
                  {0, 220, 1024, 560}, {0, 700, 1024, 768}, {18, 40, 188, 76}};
    const auto& area = kAreas[Below(std::size(kAreas))];
    WalkPointer::x = area.x0 + static_cast<int32_t>(Below(static_cast<uint32_t>(area.x1 - area.x0)));
    WalkPointer::y = area.y0 + static_cast<int32_t>(Below(static_cast<uint32_t>(area.y1 - area.y0)));
  }

  efi::PointerStateCode PointerCode() {
    static constexpr efi::PointerStateCode kCodes[] = {
        efi::PointerStateCode::kLeftButton,  efi::PointerStateCode::kLeftButton, efi::PointerStateCode::kLeftButton,
        efi::PointerStateCode::kRightButton, efi::PointerStateCode::kWheelUp,    efi::PointerStateCode::kWheelDown};
    return kCodes[Below(std::size(kCodes))];
  }

  std::optional<toolkit::KeyRecord> NextKey() {
    // Navigation most of the time; editing, function keys and letters less often. F10 and the confirmations'
    // Enter may save and reset; setup then ends and the walk enters it again.
    static constexpr uint16_t kNavigation[] = {1, 2, 3, 4, 5, 6, 9, 10};  // arrows, Home, End, page keys
    static constexpr uint16_t kFunctions[] = {0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                              0x12, 0x13, 0x14, 0x15, 0x16, 0x08};  // F1-F12, Delete
    static constexpr char16_t kCharacters[] = u"\r\r\r\t\b+-  0123456789aZ.:";
    const uint32_t kind = Below(100);
    toolkit::KeyRecord key{};
    if (kind < 45) {
      key.scan_code = kNavigation[Below(std::size(kNavigation))];
    } else if (kind < 53) {
      key.scan_code = 0x17;  // ESC
    } else if (kind < 63) {
      key.scan_code = kFunctions[Below(std::size(kFunctions))];
    } else {
      key.character = kCharacters[Below(std::size(kCharacters) - 1)];
      if (key.character == u'\t' && Chance(1, 2)) key.shift_state = 0x80000001;  // Shift+Tab
    }
    return key;
  }

  std::mt19937 random_;
  uint64_t steps_;
  uint64_t taken_ = 0;
};

// The driver on the test firmware with the board's forms and setup data and the driver's strings, as the build
// made them, and the product's Latin font.
class BoardSetup {
 public:
  BoardSetup()
      : volume_(firmware_, {FakeVolume::GuidSection(engine::kSetupDataGuid, ReadFile(KOVA_BOARD_SETUP_BLOB))}) {
    firmware_.SetImagePackageList(ByteView(strings_));
#ifdef KOVA_TEST_FONT
    firmware_.firmware_volume().AddFile(kLatinFont, kFreeformFile, {{kRawSection, ReadFile(KOVA_TEST_FONT)}});
#endif
    pointer_ = WalkPointer::Protocol();
    EXPECT_EQ(InstallProtocol(&pointer_handle_, &pointer_), Status::kSuccess);
    EXPECT_EQ(board::InstallSetupDriver(ReadFile(KOVA_BOARD_PACKAGE_LIST)), Status::kSuccess);
    EXPECT_EQ(driver::DriverImageEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);
  }
  ~BoardSetup() {
    engine::BrowserCleanup(Status::kSuccess);
    post::ReleasePostFlow();
    board::UninstallSetupDriver();
    engine::ReleaseSetupData();
  }
  BoardSetup(const BoardSetup&) = delete;
  BoardSetup& operator=(const BoardSetup&) = delete;

  TestFirmware& firmware() { return firmware_; }

 private:
  Bytes strings_ = ReadFile(KOVA_STRINGS_PACKAGE_LIST);
  TestFirmware firmware_;
  FakeVolume volume_;
  efi::PointerServiceProtocol pointer_{};
  efi::Handle pointer_handle_ = nullptr;
};

TEST(SetupWalk, RandomKeysAndClicksThroughAllOfSetupEndCleanly) {
  const auto seed = static_cast<uint32_t>(FromEnvironment("KOVA_WALK_SEED", kDefaultSeed));
  const uint64_t steps = FromEnvironment("KOVA_WALK_STEPS", kDefaultSteps);
  BoardSetup setup;
  TestFirmware& firmware = setup.firmware();
  RandomWalk walk(seed, steps);

  // A pass that never returns to the keyboard is a hang: the watchdog names the seed and the step and stops.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    uint64_t last = walk.reads.load();
    auto since = std::chrono::steady_clock::now();
    while (!finished.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const uint64_t now = walk.reads.load();
      if (now != last) {
        last = now, since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > kLongestPass) {
        std::fprintf(stderr, "setup hangs: seed %u, step %llu\n", seed, static_cast<unsigned long long>(walk.taken()));
        std::abort();
      }
    }
  });

  toolkit::GetUiApp().SetKeyInput(&walk);
  int entries = 0;
  while (!walk.spent() && entries < 1000) {
    ++entries;
    WalkPointer::code = efi::PointerStateCode::kNone;
    const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
    EXPECT_FALSE(IsError(status)) << "entry " << entries << " at step " << walk.taken() << " of seed " << seed;
    // Save & Exit and the like ask for a reset, which the test firmware only records: the walk enters setup again.
    firmware.TakeResets();
  }
  toolkit::GetUiApp().SetKeyInput(nullptr);
  finished = true;
  watchdog.join();
  EXPECT_TRUE(walk.spent()) << "seed " << seed;
  std::fprintf(stderr, "seed %u: %llu steps in %d entries of setup, %zu forms\n", seed,
               static_cast<unsigned long long>(walk.taken()), entries, walk.forms.size());
  // The walk went through setup, not around one page: the tabs' forms and some of their sub-forms, a question box,
  // the front page behind ESC, and the dashboard and the tool pages.
  EXPECT_GE(walk.forms.size(), 6u) << "seed " << seed;
  EXPECT_TRUE(walk.saw_message_box) << "seed " << seed;
  EXPECT_TRUE(walk.saw_front_page) << "seed " << seed;
  EXPECT_TRUE(walk.saw_ov_mode) << "seed " << seed;
  EXPECT_TRUE(walk.saw_fan_page) << "seed " << seed;
  EXPECT_TRUE(walk.saw_favourites) << "seed " << seed;
  EXPECT_TRUE(walk.saw_date_page) << "seed " << seed;
}

}  // namespace
}  // namespace kova::test
