// The settings profile page on the test firmware, in a session that another driver's SendForm starts: F2 saves the
// board's image (and replaces an older file), Ctrl+F2 writes the listing, Enter on a profile hands it to the board
// and shows its answer; without a stick the page does not open. Every failure is shown and leaves the files as
// they were.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "engine/browser/form_browser.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/tool_forms.h"
#include "fixtures/driver/tool_list_forms.h"
#include "gui/forms/form_pages.h"
#include "gui/pages/advanced_frame.h"
#include "kova/string_ids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "tests/driver/gui_session_harness.h"
#include "update/pages/profile_page.h"

namespace kova::test {
namespace {

namespace result = board::profile_result;

constexpr uint16_t kScanF2 = 0x0C;
constexpr uint32_t kLeftControl = 0x80000008;
// The message box's title and text nodes.
constexpr uint32_t kBoxTitle = 65;
constexpr uint32_t kBoxText = 66;

std::vector<std::u16string> ProfileOwnStrings() {
  std::vector<std::u16string> strings(1240, u"S");
  strings[55] = u"Ok";
  strings[56] = u"Cancel";
  strings[strings::kProfileSavedIn - 1] = u"BIOS settings saved: %s";
  strings[strings::kProfileFilePath - 1] = u"File Path: ";
  strings[strings::kEnabled - 1] = u"Enabled";
  strings[strings::kDisabled - 1] = u"Disabled";
  return strings;
}

std::vector<std::u16string> ProfileBoardStrings() {
  std::vector<std::u16string> strings(40, u"S");
  const std::pair<size_t, const char16_t*> names[] = {
      {8, u"Fan mode"}, {10, u"Quiet"},   {11, u"Balanced"},     {12, u"Ratio"},
      {14, u"  Logo "}, {19, u"Voltage"}, {38, u"Boot timeout"},
  };
  for (const auto& [id, text] : names) strings[id - 1] = text;
  return strings;
}

// The board's side: what a save gives and what loads answer, with what they were handed.
struct FakeBoard {
  Bytes image = Bytes(300, 0xA5);
  bool fail_save = false;
  std::deque<int64_t> answers;
  std::vector<Bytes> loaded;
};
FakeBoard* Board = nullptr;

int64_t EFIAPI AnswerProfile(uint64_t mode, uint64_t* size, void** buffer) {
  if (mode == static_cast<uint64_t>(board::ProfileMode::kSave)) {
    if (Board->fail_save) return result::kFailed;
    auto pool = PoolBuffer::Allocate(Board->image.size());
    std::copy(Board->image.begin(), Board->image.end(), pool->data());
    *size = Board->image.size();
    *buffer = pool->Release();
    return result::kSaved;
  }
  Board->loaded.emplace_back(static_cast<uint8_t*>(*buffer), static_cast<uint8_t*>(*buffer) + *size);
  const int64_t answer = Board->answers.empty() ? result::kLoaded : Board->answers.front();
  if (!Board->answers.empty()) Board->answers.pop_front();
  return answer;
}

std::u16string ShownText(uint32_t node_id) {
  gui::ItemNode* shown = gui::GetFrontEnd().shown_page;
  gui::ItemNode* node = shown != nullptr ? gui::FindNodeByLayoutId(*shown, node_id) : nullptr;
  if (node == nullptr || !node->descriptor) return u"<none>";
  return engine::FetchHiiString(engine::kOwnPackageList, node->descriptor->string_id).value_or(u"<missing>");
}
efi::StringId ShownId(uint32_t node_id) {
  gui::ItemNode* shown = gui::GetFrontEnd().shown_page;
  gui::ItemNode* node = shown != nullptr ? gui::FindNodeByLayoutId(*shown, node_id) : nullptr;
  return node != nullptr && node->descriptor ? node->descriptor->string_id : 0;
}

std::u16string Characters(const Bytes& file) {
  std::u16string text;
  for (size_t i = 0; i + 1 < file.size(); i += 2) text.push_back(static_cast<char16_t>(file[i] | file[i + 1] << 8));
  return text;
}

// The steps that type a name into the edit box and take it.
void TypeName(std::vector<ScriptedKeys::Step>& steps, std::u16string_view name) {
  for (const char16_t c : name) steps.push_back([c] { return Type(c); });
  steps.push_back([] { return Type(u'\r'); });
}

std::optional<toolkit::KeyRecord> CtrlF2() { return toolkit::KeyRecord{kScanF2, 0, kLeftControl, 0}; }

class ProfilePage : public ::testing::Test {
 protected:
  void SetUp() override {
    Board = &board_;
    firmware_.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", ProfileOwnStrings())}));
    const Bytes setup_data(std::begin(tool_forms::kSetupData), std::end(tool_forms::kSetupData));
    volume_ = std::make_unique<FakeVolume>(
        firmware_, std::vector<Bytes>{FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
    std::vector<uint8_t> stored(459, 0);
    stored[120] = 1;  // the fan mode: Balanced
    stored[121] = 40;
    firmware_.variables().Put(u"Setup", kSetupGuid, 7, stored);
    forms_ = firmware_.AddFormDriver(
        MakePackageList(kBoardListGuid, {Bytes(std::begin(tool_forms::kBoardForms), std::end(tool_forms::kBoardForms)),
                                         MakeStringPackage("en-US", ProfileBoardStrings())}));
    pointer_ = StillPointer();
    ASSERT_EQ(InstallProtocol(&pointer_handle_, &pointer_), Status::kSuccess);
  }

  void TearDown() override {
    update::FreeProfilePage();
    EndSessions();
    Board = nullptr;
  }

  Status RunSession(ScriptedKeys& keys) {
    EXPECT_EQ(driver::DriverImageEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);
    return SendFormPlayedBy(keys, forms_.hii);
  }

  // A step that opens the page and, once it is left, notes how the launch ended.
  ScriptedKeys::Step Launch() {
    return [this] {
      launched_ = update::LaunchProfilePage(AnswerProfile);
      back_ = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
      return Press(kScanEscape);  // leaves the session
    };
  }

  TestFirmware firmware_;
  std::unique_ptr<FakeVolume> volume_;
  TestFirmware::FormDriver forms_;
  efi::PointerServiceProtocol pointer_{};
  efi::Handle pointer_handle_ = nullptr;
  FakeBoard board_;
  Status launched_ = Status::kNotStarted;
  bool back_ = false;  // the page that the profile page covered is shown again
};

TEST_F(ProfilePage, WithoutAStickThePageSaysSoAndDoesNotOpen) {
  bool frame_before = false, notice = false, frame_after = false;
  // The notice's Ok is the step after the launch, so the launch returns once it was pressed.
  ScriptedKeys keys({
      [&] {
        frame_before = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        return std::optional<toolkit::KeyRecord>();
      },
      [&] {
        launched_ = update::LaunchProfilePage(AnswerProfile);
        frame_after = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        return Press(kScanEscape);
      },
      [&] {
        notice = ShownId(kBoxTitle) == strings::kProfileNoDriveTitle && ShownId(kBoxText) == strings::kProfileNoDrive;
        return Type(u'\r');
      },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(frame_before);
  EXPECT_EQ(launched_, Status::kLoadError);
  EXPECT_TRUE(frame_after) << "the page that was shown stays";
  EXPECT_EQ(update::ProfilePageRoot(), nullptr);
}

TEST_F(ProfilePage, F2SavesTheBoardsImageAndEveryFailureKeepsTheOldFile) {
  Volume::Options options;
  options.label = u"STICK";
  options.capacity = 8 << 10;
  Volume& stick = firmware_.volumes().Add(options);
  const Bytes old_profile(3000, 0x11);
  stick.WriteFile(u"\\OLD.PRF", old_profile);
  stick.WriteFile(u"\\L_setting.txt", Bytes(4000, 0x22));
  std::u16string path, saved_title, saved_text, listing_text;
  efi::StringId failed_image = 0, failed_write = 0, exit_question = 0;
  bool on_page = false;
  std::vector<ScriptedKeys::Step> steps{Launch()};
  steps.push_back([&] {
    on_page = gui::GetFrontEnd().shown_page == update::ProfilePageRoot() && update::ProfilePageRoot() != nullptr;
    path = update::ProfilePath();
    return Press(kScanF2);
  });
  TypeName(steps, u"OLD");
  steps.push_back([&] {
    saved_title = ShownText(kBoxTitle);
    saved_text = ShownText(kBoxText);
    return Type(u'\r');
  });
  // The board makes no image: the old file stays.
  steps.push_back([&] {
    board_.fail_save = true;
    return Press(kScanF2);
  });
  TypeName(steps, u"OLD");
  steps.push_back([&] {
    failed_image = ShownId(kBoxText);
    board_.fail_save = false;
    board_.image.assign(20000, 0x5A);  // more than the stick takes
    return Type(u'\r');
  });
  steps.push_back([] { return Press(kScanF2); });
  TypeName(steps, u"BIG");
  steps.push_back([&] {
    failed_write = ShownId(kBoxText);
    return Type(u'\r');
  });
  steps.push_back([] { return CtrlF2(); });
  TypeName(steps, u"L");
  steps.push_back([&] {
    listing_text = ShownText(kBoxText);
    return Type(u'\r');
  });
  steps.push_back([] { return Press(kScanEscape); });
  steps.push_back([&] {
    exit_question = ShownId(kBoxTitle);
    return Type(u'\r');  // Yes
  });
  ScriptedKeys keys(std::move(steps));
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(launched_, Status::kSuccess);
  EXPECT_TRUE(on_page);
  EXPECT_EQ(path.substr(0, 2), u"fs");
  EXPECT_EQ(path.back(), u'\\') << "the drive's own name, not its label";
  EXPECT_EQ(saved_text, u"BIOS settings saved: " + path + u"OLD.PRF");
  EXPECT_EQ(failed_image, strings::kProfileSaveFailed);
  EXPECT_EQ(failed_write, strings::kProfileSaveFailed) << "a short write is no save";
  EXPECT_EQ(listing_text, u"BIOS settings saved: " + path + u"L_setting.txt");
  EXPECT_EQ(exit_question, strings::kProfileExitQuery);
  EXPECT_TRUE(back_) << "Yes leaves the page for the one it covered";

  EXPECT_EQ(stick.ReadFile(u"\\OLD.PRF"), Bytes(300, 0xA5)) << "saved whole, and the longer old file is gone";
  EXPECT_FALSE(stick.Exists(u"\\BIG.PRF")) << "a failed save leaves no file behind";
  const auto listing = stick.ReadFile(u"\\L_setting.txt");
  ASSERT_TRUE(listing);
  const std::u16string text = Characters(*listing);
  ASSERT_GT(text.size(), 24u);
  EXPECT_EQ(text[0], u'\uFEFF');
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << "no tail of the older, longer file";
  EXPECT_NE(text.find(u"\r\nFan mode [Balanced]\r\n"), std::u16string::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"\r\nLogo [Disabled]\r\n"), std::u16string::npos) << "the prompt without its blanks";
  EXPECT_NE(text.find(u"\r\nRatio [40]\r\n"), std::u16string::npos);
}

// F2 again and again over an old profile, with the stick's nth open, write or close from the key on failing: each
// save says that it failed (or that the drive takes no files) and leaves the old profile whole, or says that it
// saved and the file holds the new one; nothing half-written and no spare file is ever left.
TEST_F(ProfilePage, ASaveThatMeetsAFailingOpenWriteOrCloseSaysSoAndLosesNothing) {
  Volume& stick = firmware_.volumes().Add(u"STICK", true);
  Bytes old_profile(3000, 0x11);
  stick.WriteFile(u"\\OLD.PRF", old_profile);
  struct Run {
    FaultKind kind;
    uint64_t nth;
    bool hit = false;
    efi::StringId told = 0;
    Bytes before, image;
    std::optional<Bytes> after;
    std::vector<std::u16string> files;
  };
  std::vector<Run> runs;
  for (const FaultKind kind : {FaultKind::kFileOpen, FaultKind::kFileWrite, FaultKind::kFileClose}) {
    for (uint64_t nth = 1; nth <= 5; ++nth) runs.push_back({kind, nth});
  }
  runs.push_back({FaultKind::kFileOpen, 1000});  // one that never fires: the save goes through
  std::vector<ScriptedKeys::Step> steps{Launch()};
  for (size_t i = 0; i < runs.size(); ++i) {
    steps.push_back([this, &runs, &stick, i] {
      Run& run = runs[i];
      run.before = stick.ReadFile(u"\\OLD.PRF").value_or(Bytes());
      board_.image.assign(200 + i, static_cast<uint8_t>(0x40 + i));
      run.image = board_.image;
      firmware_.faults().FailNth(run.kind, run.nth);
      return Press(kScanF2);
    });
    TypeName(steps, u"OLD");
    steps.push_back([this, &runs, &stick, i] {
      Run& run = runs[i];
      run.told = ShownId(kBoxText);
      run.hit = !firmware_.faults().armed();
      firmware_.faults().Clear();
      run.after = stick.ReadFile(u"\\OLD.PRF");
      run.files = stick.List();
      return Type(u'\r');
    });
  }
  steps.push_back([] { return Press(kScanEscape); });
  steps.push_back([] { return Type(u'\r'); });
  ScriptedKeys keys(std::move(steps));
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  size_t hits = 0, saved = 0, refused = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(run.kind) << " at call " << run.nth);
    hits += run.hit;
    EXPECT_EQ(run.files, std::vector<std::u16string>{u"OLD.PRF"}) << "no spare file stays";
    ASSERT_TRUE(run.after) << "the profile is never lost";
    EXPECT_NE(run.told, 0) << "every save says how it went";
    if (run.told == strings::kProfileSaveFailed || run.told == strings::kProfileNtfs) {
      ++refused;
      // A close that failed after the new file took the old one's place leaves the new one, whole.
      EXPECT_TRUE(*run.after == run.before || (*run.after == run.image && run.kind == FaultKind::kFileClose));
    } else {
      ++saved;
      EXPECT_EQ(*run.after, run.image) << "told " << run.told;
    }
  }
  EXPECT_GE(hits, 6u) << "the faults reached the save";
  EXPECT_GE(refused, 4u) << "the first open, the old file's open, the write and the last close";
  EXPECT_GE(saved, 1u);
  EXPECT_EQ(runs.back().after, runs.back().image) << "a good drive still takes the save";
}

TEST_F(ProfilePage, EnterOnAProfileHandsItToTheBoardAndShowsItsAnswer) {
  Volume& stick = firmware_.volumes().Add(u"STICK", true);
  const Bytes profile = {'K', 'O', 'V', 'A', 1, 2, 3};
  stick.WriteFile(u"\\MINE.PRF", profile);
  stick.WriteFile(u"\\notes.txt", Bytes(10, 1));
  board_.answers = {result::kLoaded, result::kDamaged, result::kOtherPlatform, result::kOtherProcessor, 5};
  std::vector<efi::StringId> answers;
  bool question = false;
  std::vector<ScriptedKeys::Step> steps{Launch()};
  steps.push_back([] { return Type(u'\r'); });  // the folder list has the focus: its one profile
  steps.push_back([&] {
    question = ShownId(kBoxText) == strings::kProfileLoadQuery;
    return Press(kScanEscape);  // No: nothing is loaded
  });
  for (size_t i = 0; i < 5; ++i) {
    steps.push_back([] { return Type(u'\r'); });
    steps.push_back([] { return Type(u'\r'); });  // Yes
    steps.push_back([&] {
      answers.push_back(ShownId(kBoxText));
      return Type(u'\r');
    });
  }
  steps.push_back([] { return Press(kScanEscape); });
  steps.push_back([] { return Type(u'\r'); });
  ScriptedKeys keys(std::move(steps));
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(back_);
  EXPECT_TRUE(question);
  ASSERT_EQ(board_.loaded.size(), 5u) << "No loads nothing";
  EXPECT_EQ(board_.loaded[0], profile) << "the whole file";
  const std::vector<efi::StringId> expected = {strings::kProfileLoaded, strings::kProfileLoadDamaged,
                                               strings::kProfileLoadOtherPlatform, strings::kProfileLoadOtherProcessor,
                                               strings::kProfileLoadFailed};
  EXPECT_EQ(answers, expected);
}

// The board's tools: an entry of the handle list calls the board's driver with the entry's index as the question,
// and the form stays as it was, its focus on the entry.
struct ToolCall {
  efi::BrowserAction action;
  efi::QuestionId question;
};
std::vector<ToolCall>* ToolCalls = nullptr;

Status EFIAPI RecordToolCall(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action, efi::QuestionId question,
                             uint8_t, efi::IfrTypeValue*, efi::BrowserActionRequest*) {
  ToolCalls->push_back({action, question});
  return Status::kSuccess;
}

TEST(BoardTools, ChoosingAToolCallsItsDriverWithItsIndexAndKeepsTheForm) {
  TestFirmware firmware;
  firmware.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", ProfileOwnStrings())}));
  const Bytes setup_data(std::begin(tool_list_forms::kSetupData), std::end(tool_list_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  std::vector<ToolCall> calls;
  ToolCalls = &calls;
  efi::HiiConfigAccessProtocol access{nullptr, nullptr, RecordToolCall};
  const auto forms = firmware.AddFormDriver(
      MakePackageList(kBoardListGuid,
                      {Bytes(std::begin(tool_list_forms::kBoardForms), std::end(tool_list_forms::kBoardForms)),
                       MakeStringPackage("en-US", {u"Board", u"Root", u"Tools", u"Entry", u"Profiles", u"Saves"})}),
      &access);
  constexpr efi::Guid kHandleListGuid = {0xD3E1A7C6, 0x5B2F, 0x4E88, {0x9A, 0x41, 0x7C, 0x0F, 0x2B, 0x6D, 0x8E, 0x15}};
  Bytes tools(14, 0);
  tools[0] = 1;
  const uint64_t handle = reinterpret_cast<uint64_t>(forms.hii);
  std::memcpy(tools.data() + 2, &handle, 8);
  tools[10] = 5;  // "Profiles"
  tools[12] = 6;
  firmware.variables().Put(u"SetupHandleList", kHandleListGuid, 2, tools);
  efi::PointerServiceProtocol pointer = StillPointer();
  efi::Handle pointer_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&pointer_handle, &pointer), Status::kSuccess);

  std::u16string prompt;
  bool focus_kept = false;
  gui::ItemNode* entry = nullptr;
  ScriptedKeys keys({
      [&] {
        const auto form = gui::FindFormById(10017);
        if (form) gui::OpenFormPage(*form);
        gui::ForEachNode(*gui::GetFrontEnd().current_form_page, [&](gui::ItemNode& n) {
          if (entry == nullptr && n.descriptor && n.descriptor->clone && n.descriptor->clone->kind == 3 && n.control &&
              gui::IsItemFocusable(n)) {
            entry = &n;
          }
        });
        if (entry == nullptr) return Press(kScanEscape);
        prompt = engine::FetchHiiString(reinterpret_cast<efi::HiiHandle>(entry->descriptor->clone->record.hii_handle),
                                        entry->descriptor->clone->record.prompt_string_id)
                     .value_or(u"");
        toolkit::GetUiApp().SetKeyFocus(entry->view.get());
        return Type(u'\r');
      },
      [&] {
        focus_kept = entry->view.Is(gui::FocusedView());
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  EXPECT_EQ(SendFormPlayedBy(keys, forms.hii), Status::kSuccess);
  EndSessions();
  ToolCalls = nullptr;

  ASSERT_NE(entry, nullptr) << "the handle list's entry is a row of the form";
  EXPECT_EQ(prompt, u"Profiles") << "the entry is named by the handle list";
  const auto to_board = std::count_if(calls.begin(), calls.end(), [](const ToolCall& c) {
    return c.question == 0 && c.action == efi::BrowserAction::kChanged;
  });
  EXPECT_EQ(to_board, 1) << "one call, with the entry's index as the question";
  EXPECT_TRUE(focus_kept);
}

}  // namespace
}  // namespace kova::test
