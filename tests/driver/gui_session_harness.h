#pragma once
// What the graphical setup's session tests share: the driver started on the test firmware over the board-like form
// set of fixtures/gui_forms.py, a pointer service that stands still, and a keyboard that plays a script of steps,
// each of which may look at the screen's state and press a key.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_entry.h"
#include "engine/browser/form_browser.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/gui_forms.h"
#include "gui/forms/form_pages.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/guids.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "post/flow/post_front_end.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {

inline constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};
inline constexpr efi::Guid kBoardListGuid = {
    0x5E2B8C41, 0x9D7A, 0x4F36, {0xB1, 0xC8, 0x3A, 0x6E, 0x0D, 0x9F, 0x2C, 0x75}};
inline constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
inline constexpr uint16_t kScanUp = 1;
inline constexpr uint16_t kScanDown = 2;
inline constexpr uint16_t kScanRight = 3;
inline constexpr uint16_t kScanEscape = 0x17;
inline constexpr uint16_t kScanF1 = 0x0B;
inline constexpr uint16_t kScanF5 = 0x0F;
inline constexpr uint16_t kScanF10 = 0x14;

namespace still_pointer {
inline Status EFIAPI Ok(efi::PointerServiceProtocol*) { return Status::kSuccess; }
inline Status EFIAPI SetRange(efi::PointerServiceProtocol*, int32_t, int32_t, int32_t, int32_t) {
  return Status::kSuccess;
}
inline Status EFIAPI Position(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  *x = 2, *y = 2, *buttons = 0;
  return Status::kSuccess;
}
inline Status EFIAPI SetMode(efi::PointerServiceProtocol*, efi::PointerMode) { return Status::kSuccess; }
inline Status EFIAPI State(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
  *code = efi::PointerStateCode::kNone;
  return Status::kSuccess;
}
inline Status EFIAPI Visibility(efi::PointerServiceProtocol*, efi::PointerVisibility) { return Status::kSuccess; }
inline bool EFIAPI NotBusy(efi::PointerServiceProtocol*) { return false; }
}  // namespace still_pointer

// The firmware's pointer service, standing still.
inline efi::PointerServiceProtocol StillPointer() {
  using namespace still_pointer;
  efi::PointerServiceProtocol protocol{};
  protocol.poll = protocol.restart = protocol.stop = protocol.release = protocol.per_pass = Ok;
  protocol.set_range = SetRange;
  protocol.get_position = Position;
  protocol.set_mode = SetMode;
  protocol.get_state = State;
  protocol.set_visibility = Visibility;
  protocol.is_busy = NotBusy;
  return protocol;
}

// The keyboard of the test: every few reads (one a pass, in the main loop and in dialogs) the next step of the
// script looks at the screen's state and may press a key; a session that outlives its script is ended.
class ScriptedKeys final : public toolkit::CKeyInput {
 public:
  using Step = std::function<std::optional<toolkit::KeyRecord>()>;
  explicit ScriptedKeys(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::optional<toolkit::KeyRecord> ReadKey() override {
    if (++reads_ > kMostReads) {
      toolkit::GetUiApp().CloseModal();
      toolkit::GetUiApp().Stop();
    }
    if (reads_ % kReadsPerStep != 0 || next_ >= steps_.size()) return std::nullopt;
    return steps_[next_++]();
  }
  bool IsKeyCodeService() const override { return false; }
  bool finished() const { return next_ == steps_.size() && reads_ <= kMostReads; }
  // The session outlived its script and was ended for it.
  bool ran_out() const { return reads_ > kMostReads; }

 private:
  static constexpr int kReadsPerStep = 20;
  static constexpr int kMostReads = 100000;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int reads_ = 0;
};

// Another driver's SendForm of the forms of `forms`, played by the keys; what SendForm returned.
inline Status SendFormPlayedBy(ScriptedKeys& keys, efi::HiiHandle forms) {
  toolkit::GetUiApp().SetKeyInput(&keys);
  efi::BrowserActionRequest request{};
  efi::HiiHandle handles[] = {forms};
  const Status status =
      engine::GetFormBrowser2()->send_form(engine::GetFormBrowser2(), handles, 1, nullptr, 0, nullptr, &request);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  return status;
}

// What sessions leave behind goes: the browser's state, the POST flow's and the setup data, which the driver keeps
// for the image's life and the next test's image loads again.
inline void EndSessions() {
  engine::BrowserCleanup(Status::kSuccess);
  post::ReleasePostFlow();
  engine::ReleaseSetupData();
}

// The control of a question as the pages of the parsed forms hold it; nullptr when no page has it.
inline const engine::ControlRecord* PageControlOf(uint16_t question_id) {
  for (const engine::PageRecord& page : engine::GetEngineTables()->pages()) {
    for (uint32_t position : page.controls) {
      const engine::ControlRecord* control = gui::ControlAt(position);
      if (control != nullptr && control->question_id == question_id) return control;
    }
  }
  return nullptr;
}

inline toolkit::KeyRecord Scan(uint16_t scan) { return {scan, 0, 0, 0}; }
inline toolkit::KeyRecord Char(char16_t c) { return {0, c, 0, 0}; }
inline std::optional<toolkit::KeyRecord> Press(uint16_t scan) { return Scan(scan); }
inline std::optional<toolkit::KeyRecord> Type(char16_t c) { return Char(c); }

// The driver's own strings: placeholders, with the texts that the tests read.
inline std::vector<std::u16string> OwnStrings() {
  std::vector<std::u16string> strings(1120);
  for (size_t i = 0; i < strings.size(); ++i) strings[i] = u"S" + std::u16string(1, u'0' + (i % 10));
  strings[4] = u"Enabled";
  strings[5] = u"Disabled";
  strings[42] = u"Save & reset";
  strings[47] = u"Exit Without Saving";
  strings[48] = u"Quit without saving?";
  strings[55] = u"Ok";
  strings[56] = u"Cancel";
  strings[1110] = u"You have not made any changes to the BIOS settings.";
  return strings;
}

inline std::vector<std::u16string> BoardStrings() {
  return {u"Board",
          u"Root",
          u"Main",
          u"Tuning",
          u"More",
          u"System",
          u"Board name",
          u"K-1",
          u"Fan mode",
          u"How the fans run",
          u"Quiet",
          u"Balanced",
          u"Turbo",
          u"Ratio",
          u"The multiplier",
          u"Logo",
          u"Show the logo",
          u"More settings",
          u"Opens more",
          u"Voltage",
          u"Favourites",
          u"Administrator Password",
          u"Asked at power-on",
          u"Drivers"};
}

// A board's form package, the setup data made with it and the texts of its strings.
struct SessionForms {
  Bytes forms;
  Bytes setup_data;
  std::vector<std::u16string> strings;
};

inline SessionForms GuiForms() {
  return {Bytes(std::begin(gui_forms::kBoardForms), std::end(gui_forms::kBoardForms)),
          Bytes(std::begin(gui_forms::kSetupData), std::end(gui_forms::kSetupData)), BoardStrings()};
}

// The driver on the test firmware with the board's forms registered, "Setup" stored with `stored`.
class GuiSession {
 public:
  // `own` are the string packages of the driver's own package list; `access` answers the board's callbacks.
  explicit GuiSession(std::vector<uint8_t> stored, const SessionForms& board = GuiForms(),
                      const std::vector<Bytes>& own = {MakeStringPackage("en-US", OwnStrings())},
                      efi::HiiConfigAccessProtocol* access = nullptr)
      : volume_(firmware_, {FakeVolume::GuidSection(engine::kSetupDataGuid, board.setup_data)}) {
    firmware_.SetImagePackageList(MakePackageList(kOwnListGuid, own));
    firmware_.variables().Put(u"Setup", kSetupGuid, 7, stored);
    board_ = firmware_.AddFormDriver(
        MakePackageList(kBoardListGuid, {board.forms, MakeStringPackage("en-US", board.strings)}), access);
    pointer_ = StillPointer();
    EXPECT_EQ(InstallProtocol(&pointer_handle_, &pointer_), Status::kSuccess);
    EXPECT_EQ(driver::DriverImageEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);
  }
  ~GuiSession() { EndSessions(); }
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // Another driver's SendForm of the board's forms, played by the keys.
  Status SendForm(ScriptedKeys& keys) { return SendFormPlayedBy(keys, board_.hii); }

  TestFirmware& firmware() { return firmware_; }
  efi::PointerServiceProtocol& pointer() { return pointer_; }
  const TestFirmware::FormDriver& board() const { return board_; }
  // The board's package list as it was registered.
  static Bytes BoardPackageList() {
    return MakePackageList(kBoardListGuid, {Bytes(std::begin(gui_forms::kBoardForms), std::end(gui_forms::kBoardForms)),
                                            MakeStringPackage("en-US", BoardStrings())});
  }

 private:
  TestFirmware firmware_;
  FakeVolume volume_;
  TestFirmware::FormDriver board_{};
  efi::PointerServiceProtocol pointer_{};
  efi::Handle pointer_handle_ = nullptr;
};

// The first password question of the forms; null when there is none.
inline const engine::ControlRecord* FirstPasswordQuestion() {
  for (const engine::PageRecord& page : engine::GetEngineTables()->pages()) {
    for (uint32_t position : page.controls) {
      const engine::ControlRecord* control = gui::ControlAt(position);
      if (control != nullptr && control->control_type == engine::control_type::kPassword) return control;
    }
  }
  return nullptr;
}

// Leaves setup through the front page: ESC, Ok, then "Continue".
inline void AppendLeaving(std::vector<ScriptedKeys::Step>& steps) {
  steps.push_back([] { return Press(kScanEscape); });
  steps.push_back([] { return Type(u'\r'); });
  steps.push_back([] { return Press(kScanRight); });
  steps.push_back([] { return Type(u'\r'); });
}

// Runs the graphical setup of the session with the steps, then leaves it; every step must have been taken.
inline void RunSetupThenLeave(GuiSession& session, std::vector<ScriptedKeys::Step> steps) {
  AppendLeaving(steps);
  ScriptedKeys keys(std::move(steps));
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(session.firmware().image_handle(), session.firmware().system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "setup was left by its keys";
}

}  // namespace kova::test
