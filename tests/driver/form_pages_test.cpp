// The engine form pages on the test firmware, over a board-like form set with the prompt ids that the front end
// reads questions by: each page's header and body, the arrows of references and back rows, the DRAM value cells of
// the memory forms with the readings of simulated controller registers, the form that only a boot flow shows, and
// the default favourites that a new machine starts with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "fixtures/driver/form_pages_forms.h"
#include "gui/board/board_info.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/favourite_list.h"
#include "gui/session/graphical_setup.h"
#include "gui/theme/styles.h"
#include "platform/board/board_information.h"
#include "post/flow/post_state.h"
#include "tests/driver/gui_session_harness.h"
#include "tests/firmware/smn_registers.h"
#include "toolkit/controls/option_selector.h"

namespace kova::test {
namespace {

namespace wc = gui::widget_class;

constexpr efi::Guid kStartFormSet = {0x80E1202E, 0x2697, 0x4264, {0x9C, 0xC9, 0x80, 0x76, 0x2C, 0x3E, 0x58, 0x63}};
constexpr efi::Guid kStartListGuid = {0x1C0FFEE5, 0x1234, 0x4ABC, {0x8D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
constexpr uint16_t kScanLeftArrow = 4;

SessionForms FormPagesForms() {
  std::vector<std::u16string> strings(2060);
  for (size_t i = 0; i < strings.size(); ++i) strings[i] = u"S" + std::u16string(1, u'0' + (i % 10));
  const std::pair<size_t, const char16_t*> names[] = {
      {1, u"Board"},          {2, u"Root"},          {3, u"Tuning"},
      {4, u"Advanced"},       {5, u"DRAM Timing"},   {6, u"Auto"},
      {7, u"Fast"},           {8, u"Help"},          {9, u":--:"},
      {10, u"Start"},         {11, u"Other"},        {12, u"System Date"},
      {13, u"Alarm Time"},    {14, u"Monitor"},      {15, u"CPU Temperature"},
      {16, u"Plain"},         {537, u"Wake on LAN"}, {1984, u"DRAM Voltage"},
      {2021, u"Core Offset"}, {2053, u"tCL"},        {2059, u"tRAS"},
  };
  for (const auto& [id, text] : names) strings[id - 1] = text;
  return {Bytes(std::begin(form_pages_forms::kBoardForms), std::end(form_pages_forms::kBoardForms)),
          Bytes(std::begin(form_pages_forms::kSetupData), std::end(form_pages_forms::kSetupData)), strings};
}

// The platform status byte of a board with a UMC memory controller (generation 3), and its DRAM voltage.
Status EFIAPI ReadStatus(uint16_t index, uint8_t* value) {
  *value = index == board::PlatformStatusProtocol::kMemoryGeneration ? 3 : 0;
  return Status::kSuccess;
}
Status EFIAPI WriteStatus(uint16_t, uint8_t) { return Status::kSuccess; }
Status EFIAPI ReadDramVoltage(uint64_t* millivolts) {
  *millivolts = 1350;
  return Status::kSuccess;
}

uint16_t PromptOf(const gui::ItemNode& node) {
  return node.descriptor && node.descriptor->control ? gui::PromptOf(*node.descriptor->control) : 0;
}

// The row of a page body whose question has the prompt.
gui::ItemNode* RowOf(gui::ItemNode& page, uint16_t prompt) {
  gui::ItemNode* body = gui::FindFocusableNode(page);
  if (body == nullptr) return nullptr;
  for (auto& row : body->children) {
    if (row->descriptor && row->descriptor->type_code == gui::item_code::kRow && PromptOf(*row) == prompt) {
      return row.get();
    }
  }
  return nullptr;
}

// The cells of a row as class and style ids, in their order.
std::vector<std::pair<uint32_t, uint32_t>> CellsOf(const gui::ItemNode* row) {
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  if (row != nullptr) {
    for (const auto& cell : row->children) cells.emplace_back(cell->class_id, cell->style_id);
  }
  return cells;
}

std::u16string TextOf(const gui::ItemNode& node) {
  const Bytes& text = node.descriptor->text;
  std::u16string out(text.size() / 2, u'\0');
  std::memcpy(out.data(), text.data(), out.size() * 2);
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

// The prompts of the favourites, with their forms.
std::multiset<std::pair<uint16_t, uint16_t>> FavouritePrompts() {
  std::multiset<std::pair<uint16_t, uint16_t>> prompts;
  for (const gui::FavoriteEntry& entry : gui::Favorites().entries()) {
    const engine::ControlRecord* control = gui::FindFavoriteControl(entry);
    prompts.emplace(control != nullptr ? gui::PromptOf(*control) : 0, entry.form_id);
  }
  return prompts;
}

class FormPages : public ::testing::Test {
 protected:
  FormPages() : session_(std::vector<uint8_t>(459, 0), FormPagesForms()), smn_(session_.firmware().hardware()) {
    gui::Favorites().Reset();
    status_ = {WriteStatus, ReadStatus};
    voltage_ = {ReadDramVoltage};
    EXPECT_EQ(InstallProtocol(&board_handle_, &status_), Status::kSuccess);
    EXPECT_EQ(GetBootServices()->install_protocol_interface(&board_handle_, &board::kDramVoltageGuid,
                                                            efi::InterfaceType::kNative, &voltage_),
              Status::kSuccess);
    std::vector<std::u16string> start_strings(11, u"Start");
    session_.firmware().AddFormDriver(MakePackageList(
        kStartListGuid, {Bytes(std::begin(form_pages_forms::kStartForms), std::end(form_pages_forms::kStartForms)),
                         MakeStringPackage("en-US", start_strings)}));
    smn_.registers[0x50200] = 0x01;     // channel A holds memory, channel B does not
    smn_.registers[0x50204] = 0x2A'10;  // tCL 16, tRAS 42
  }

  // Runs the power-on flow's setup with the steps, then leaves it.
  void Run(std::vector<ScriptedKeys::Step> steps) { RunSetupThenLeave(session_, std::move(steps)); }

  GuiSession session_;
  SmnRegisters smn_;
  board::PlatformStatusProtocol status_{};
  board::VoltageReaderProtocol voltage_{};
  efi::Handle board_handle_ = nullptr;
};

TEST_F(FormPages, APageHasItsBodyAndHeaderAndReferencesAndBackRowsHaveArrows) {
  bool checked = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto tuning_id = gui::FindFormById(10009), dram_id = gui::FindFormById(10411);
    EXPECT_TRUE(tuning_id && dram_id);
    if (!tuning_id || !dram_id) return std::nullopt;
    const auto tuning = gui::BuildFormPage(*tuning_id);
    EXPECT_TRUE(tuning);
    if (!tuning) return std::nullopt;
    EXPECT_EQ(tuning->style_id, 30748u);
    EXPECT_EQ(CellsOf(tuning.get()),
              (std::vector<std::pair<uint32_t, uint32_t>>{{wc::kVerticalList, 30750}, {wc::kImage, 30749}}))
        << "the body first, then the header";
    EXPECT_EQ(tuning->children.front()->layout_id, 28700u);
    EXPECT_EQ(gui::FindFocusableNode(*tuning), tuning->children.front().get());

    // A top form has no back row; the reference to the DRAM form ends in its arrow.
    const gui::ItemNode* reference = RowOf(*tuning, 5);
    EXPECT_EQ(gui::FindFocusableNode(*tuning)->children.front()->style_id, gui::item_style::kRowPanel);
    EXPECT_EQ(CellsOf(reference), (std::vector<std::pair<uint32_t, uint32_t>>{
                                      {wc::kPushButton, gui::theme::kReferencePromptStyle}, {wc::kImage, 30790}}));
    EXPECT_EQ(reference != nullptr ? reference->style_id : 0, gui::item_style::kReferenceRow);

    // A rule is a line without a value.
    const gui::ItemNode* body = gui::FindFocusableNode(*tuning);
    const bool rule = std::any_of(body->children.begin(), body->children.end(), [](const auto& row) {
      return CellsOf(row.get()) == std::vector<std::pair<uint32_t, uint32_t>>{{wc::kSeparatorLine, 30789}};
    });
    EXPECT_TRUE(rule) << "\":--:\" is a rule";

    // A sub-form's back row: the arrow, then the button with the title path.
    const auto dram = gui::BuildFormPage(*dram_id);
    const gui::ItemNode& back = *gui::FindFocusableNode(*dram)->children.front();
    EXPECT_EQ(back.style_id, gui::item_style::kBackRow);
    EXPECT_EQ(CellsOf(&back),
              (std::vector<std::pair<uint32_t, uint32_t>>{{wc::kImage, 30791}, {wc::kPushButton, 30746}}));
    EXPECT_EQ(gui::BuildPageTitlePath(*tuning_id), u"Tuning") << "a top form's path is its title";
    EXPECT_EQ(gui::BuildPageTitlePath(*dram_id), u"Tuning\\DRAM Timing") << "the titles joined by a backslash";
    checked = true;
    return std::nullopt;
  }});
  EXPECT_TRUE(checked);
}

// A date or time that the user sets goes where its question keeps it: the clock, or the bytes of its variable.
TEST_F(FormPages, ASetDateGoesToTheClockAndATimeKeptInAVariableToTheVariable) {
  constexpr uint16_t kDatePrompt = 12, kTimePrompt = 13;
  efi::Time clock{};
  uint8_t stored[3] = {};
  bool committed = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto advanced = gui::BuildFormPage(*gui::FindFormById(10010));
    gui::ItemNode* date = RowOf(*advanced, kDatePrompt);
    gui::ItemNode* time = RowOf(*advanced, kTimePrompt);
    if (date == nullptr || time == nullptr || date->children.size() < 2 || time->children.size() < 2) return {};
    efi::Time value{};
    value.year = 2024, value.month = 2, value.day = 29, value.hour = 13, value.minute = 14, value.second = 15;
    const auto commit = [&](gui::ItemNode& cell) {
      gui::WidgetEventData data;
      data.value = ByteView(reinterpret_cast<const uint8_t*>(&value), sizeof(value));
      gui::OnWidgetAction(cell.descriptor->action_id(), gui::WidgetActionCode::kCommit, &data);
    };
    commit(*date->children[1]);
    commit(*time->children[1]);
    EXPECT_EQ(session_.firmware().GetTime(&clock, nullptr), Status::kSuccess);
    const engine::ControlRecord& control = *time->children[1]->descriptor->control;
    EXPECT_EQ(engine::CacheGetBytes(control.variable_index, 210, MutableByteView(stored, 3)), Status::kSuccess);
    committed = true;
    return {};
  }});
  ASSERT_TRUE(committed);
  EXPECT_EQ(clock.year, 2024);
  EXPECT_EQ(clock.month, 2);
  EXPECT_EQ(clock.day, 29);
  EXPECT_EQ(stored[0], 13);
  EXPECT_EQ(stored[1], 14);
  EXPECT_EQ(stored[2], 15);
}

TEST_F(FormPages, TheMemoryFormsShowTheBoardsDramValuesBesideTheirQuestions) {
  using Cells = std::vector<std::pair<uint32_t, uint32_t>>;
  bool checked = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto tuning = gui::BuildFormPage(*gui::FindFormById(10009));
    const auto advanced = gui::BuildFormPage(*gui::FindFormById(10010));
    const auto dram = gui::BuildFormPage(*gui::FindFormById(10411));
    // A timing: a cell for each channel, between the narrowed prompt and the value.
    gui::ItemNode* timing = RowOf(*tuning, 2053);
    EXPECT_EQ(CellsOf(timing), (Cells{{wc::kTextLabel, 65561},
                                      {wc::kLabeledImage, 30783},
                                      {wc::kLabeledImage, 30784},
                                      {wc::kOptionSelector, gui::item_style::kOneOfSelector}}));
    // A voltage: one cell with the board's reading.
    gui::ItemNode* voltage = RowOf(*tuning, 1984);
    EXPECT_EQ(CellsOf(voltage), (Cells{{wc::kTextLabel, 65564},
                                       {wc::kLabeledImage, 30788},
                                       {wc::kOptionSelector, gui::item_style::kOneOfSelector}}));
    EXPECT_EQ(CellsOf(RowOf(*dram, 2059)).size(), 4u) << "the DRAM sub-form shows them too";
    EXPECT_EQ(CellsOf(RowOf(*tuning, 2021)).size(), 2u) << "a number is no DRAM item";
    EXPECT_EQ(CellsOf(RowOf(*advanced, 1984)),
              (Cells{{wc::kTextLabel, 65547}, {wc::kOptionSelector, gui::item_style::kOneOfSelector}}))
        << "other forms show none";
    if (timing == nullptr || voltage == nullptr || CellsOf(timing).size() != 4) return std::nullopt;

    gui::ItemNode& channel_a = *timing->children[1];
    gui::ItemNode& channel_b = *timing->children[2];
    const auto build = [](gui::ItemNode& cell) {
      cell.descriptor->text = gui::BuildItemStrings(*cell.descriptor).value_or(Bytes{});
      return TextOf(cell);
    };
    const std::u16string label(gui::kLabelColour);
    EXPECT_EQ(build(channel_a), label + u"   16");
    EXPECT_EQ(build(channel_b), u" ") << "an empty channel shows a blank, not the last reading";
    EXPECT_EQ(build(*voltage->children[1]), label + u"1.350V");

    // The cells read the registers again every third tick.
    smn_.registers[0x50204] = 0x2A'12;
    gui::TickRefreshItems(*tuning);
    gui::TickRefreshItems(*tuning);
    EXPECT_EQ(TextOf(channel_a), label + u"   16");
    EXPECT_TRUE(gui::TickRefreshItems(*tuning));
    EXPECT_EQ(TextOf(channel_a), label + u"   18");
    EXPECT_GE(channel_a.dirty, gui::dirty::kText);
    // Not while a page slides or a drop-down is open over them; the first turn after it reads them again.
    smn_.registers[0x50204] = 0x2A'14;
    toolkit::SetPageAnimationIdle(false);
    for (int tick = 0; tick < 3; ++tick) gui::TickRefreshItems(*tuning);
    toolkit::SetPageAnimationIdle(true);
    EXPECT_EQ(TextOf(channel_a), label + u"   18");
    for (int tick = 0; tick < 3; ++tick) gui::TickRefreshItems(*tuning);
    EXPECT_EQ(TextOf(channel_a), label + u"   20");

    // On the screen the cells leave every row's value at the value column, and a reference's arrow beside its button.
    gui::ItemNode* shown = gui::GetFrontEnd().current_form_page;
    EXPECT_TRUE(shown != nullptr && shown->descriptor && shown->descriptor->form_id == 10009);
    if (shown == nullptr) return std::nullopt;
    const auto x_of = [](const gui::ItemNode* row, size_t cell) {
      return row != nullptr && cell < row->children.size() && row->children[cell]->view
                 ? row->children[cell]->view->GetX()
                 : -1;
    };
    const int32_t value_x = x_of(RowOf(*shown, 2021), 1);
    EXPECT_EQ(x_of(RowOf(*shown, 2053), 3), value_x);
    EXPECT_EQ(x_of(RowOf(*shown, 1984), 2), value_x);
    EXPECT_LT(x_of(RowOf(*shown, 2053), 1), x_of(RowOf(*shown, 2053), 2));
    gui::ItemNode* reference = RowOf(*shown, 5);
    if (reference != nullptr && reference->children.size() == 2 && reference->children[1]->view) {
      const toolkit::CView& button = *reference->children[0]->view.get();
      const toolkit::CView& arrow = *reference->children[1]->view.get();
      EXPECT_EQ(arrow.GetY(), button.GetY()) << "on the button's line";
      EXPECT_GT(arrow.GetX(), button.GetX() + button.GetWidth());
      EXPECT_LE(arrow.GetX() + arrow.GetWidth(), value_x + 340) << "ending where the values do";
    } else {
      ADD_FAILURE() << "the reference row has its widgets";
    }
    checked = true;
    return std::nullopt;
  }});
  EXPECT_TRUE(checked);
}

// The monitor form's readings come from their driver: without an interval of their own they are asked again every
// third second, while a plain question there stays as it is.
TEST_F(FormPages, AMonitorReadingWithoutAnIntervalIsReadEveryThirdSecond) {
  constexpr uint16_t kReadingPrompt = 15, kPlainPrompt = 16;
  std::vector<int> reading_countdowns;
  int plain_countdown = -1;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto monitor_id = gui::FindFormById(10013);
    EXPECT_TRUE(monitor_id);
    if (!monitor_id) return std::nullopt;
    const auto monitor = gui::BuildFormPage(*monitor_id);
    gui::ItemNode* reading = RowOf(*monitor, kReadingPrompt);
    gui::ItemNode* plain = RowOf(*monitor, kPlainPrompt);
    if (reading == nullptr || plain == nullptr || reading->children.size() < 2 || plain->children.size() < 2) {
      ADD_FAILURE() << "both rows have their value";
      return std::nullopt;
    }
    const gui::ItemDescriptor& value = *reading->children[1]->descriptor;
    plain_countdown = plain->children[1]->descriptor->refresh_countdown;
    for (int tick = 0; tick < 4; ++tick) {
      reading_countdowns.push_back(value.refresh_countdown);
      gui::TickRefreshItems(*monitor);
    }
    return std::nullopt;
  }});
  EXPECT_EQ(reading_countdowns, (std::vector<int>{3, 2, 1, 3}));
  EXPECT_EQ(plain_countdown, 0);
}

bool EFIAPI BusyPointer(efi::PointerServiceProtocol*) { return true; }

// Asking a reading's driver again may reword its row: while the Advanced Mode frame is set up and no page moves, the
// tick reads the row's prompt again and has the selector take its choices anew.
TEST_F(FormPages, AReReadMonitorReadingRefreshesItsPromptAndChoices) {
  constexpr uint16_t kReadingPrompt = 15, kPlainPrompt = 16;
  bool checked = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto monitor_id = gui::FindFormById(10013);
    const auto monitor = monitor_id ? gui::BuildFormPage(*monitor_id) : nullptr;
    gui::ItemNode* reading = monitor ? RowOf(*monitor, kReadingPrompt) : nullptr;
    gui::ItemNode* plain = monitor ? RowOf(*monitor, kPlainPrompt) : nullptr;
    if (reading == nullptr || plain == nullptr || reading->children.size() < 2 || plain->children.size() < 2) {
      ADD_FAILURE() << "both rows have their value";
      return std::nullopt;
    }
    EXPECT_NE(gui::GetFrontEnd().setup_page, nullptr);
    gui::ItemNode& prompt = *reading->children[0];
    gui::ItemNode& value = *reading->children[1];
    EXPECT_EQ(value.style_id, gui::item_style::kOneOfSelector);
    // Three ticks make one turn of the reading's countdown; each turn starts from clean cells and stale prompts.
    const auto turn = [&](bool idle) {
      for (gui::ItemNode* cell : {&prompt, &value, plain->children[0].get()}) {
        cell->descriptor->text.clear();
        cell->dirty = gui::dirty::kClean;
      }
      toolkit::SetPageAnimationIdle(idle);
      bool changed = false;
      for (int tick = 0; tick < 3; ++tick) changed |= gui::TickRefreshItems(*monitor);
      toolkit::SetPageAnimationIdle(true);
      return changed;
    };

    EXPECT_FALSE(turn(false)) << "held while a page slides";
    EXPECT_TRUE(prompt.descriptor->text.empty());
    EXPECT_EQ(value.dirty, gui::dirty::kClean);

    session_.pointer().is_busy = BusyPointer;
    EXPECT_FALSE(turn(true)) << "held while the pointer service is busy";
    EXPECT_TRUE(prompt.descriptor->text.empty());
    session_.pointer().is_busy = still_pointer::NotBusy;

    EXPECT_TRUE(turn(true));
    EXPECT_EQ(TextOf(prompt), u"CPU Temperature");
    EXPECT_EQ(prompt.dirty, gui::dirty::kText);
    EXPECT_EQ(value.dirty, gui::dirty::kFull) << "the selector takes its choices again";
    EXPECT_TRUE(plain->children[0]->descriptor->text.empty()) << "a question without refresh stays as it is";
    EXPECT_EQ(plain->children[0]->dirty, gui::dirty::kClean);
    checked = true;
    return std::nullopt;
  }});
  EXPECT_TRUE(checked);
}

TEST_F(FormPages, AnotherFormSetsStartFormShowsOnlyWhenABootFlowPickedAStartPage) {
  bool checked = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    const auto start = gui::FindFormByIdAndGuid(1, kStartFormSet);
    const auto other = gui::FindFormByIdAndGuid(2, kStartFormSet);
    EXPECT_TRUE(start && other);
    if (!start || !other) return std::nullopt;
    const engine::PageRecord& start_page = **engine::PageRecordAt(*start);
    EXPECT_FALSE(gui::GetsFormPage(start_page));
    EXPECT_EQ(gui::BuildFormPage(*start), nullptr);
    EXPECT_TRUE(gui::GetsFormPage(**engine::PageRecordAt(*other))) << "the set's other forms have pages";
    post::GetPostFlow().setup_start_page = *other;
    EXPECT_TRUE(gui::GetsFormPage(start_page)) << "once a boot flow picked a start page";
    post::GetPostFlow().setup_start_page = 0;
    EXPECT_FALSE(gui::GetsFormPage(**engine::PageRecordAt(*gui::FindFormById(10001)))) << "the menu root has none";
    checked = true;
    return std::nullopt;
  }});
  EXPECT_TRUE(checked);
}

TEST_F(FormPages, ANewMachineStartsWithTheDefaultFavouritesOnceAndAStoredListKeepsThemAway) {
  using Prompts = std::multiset<std::pair<uint16_t, uint16_t>>;
  const Prompts defaults = {{1984, 10009}, {2021, 10009}, {537, 10010}};
  Prompts at_start, again, after_removal, stored, recovered;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    at_start = FavouritePrompts();
    // Setup entered again in the same boot adds none twice.
    gui::SyncDefaultFavorites(false);
    again = FavouritePrompts();
    // A default that the user removed and saved stays away.
    const engine::ControlRecord* offset = nullptr;
    for (const gui::FavoriteEntry& entry : gui::Favorites().entries()) {
      const engine::ControlRecord* control = gui::FindFavoriteControl(entry);
      if (control != nullptr && gui::PromptOf(*control) == 2021) offset = control;
    }
    EXPECT_TRUE(offset != nullptr && gui::Favorites().Remove(*gui::FavoriteEntryOf(*offset)));
    EXPECT_EQ(gui::Favorites().Save(), Status::kSuccess);
    gui::SyncDefaultFavorites(false);
    after_removal = FavouritePrompts();
    // The next boot reads the stored list, and only "Recover Default" brings the defaults back.
    gui::Favorites().Reset();
    gui::SyncDefaultFavorites(false);
    stored = FavouritePrompts();
    gui::SyncDefaultFavorites(true);
    recovered = FavouritePrompts();
    return std::nullopt;
  }});
  EXPECT_EQ(at_start, defaults) << "by prompt and form: the DRAM voltage's prompt on Advanced is none";
  EXPECT_EQ(again, defaults);
  const Prompts kept = {{1984, 10009}, {537, 10010}};
  EXPECT_EQ(after_removal, kept);
  EXPECT_EQ(stored, kept);
  EXPECT_EQ(recovered, defaults);
}

}  // namespace
}  // namespace kova::test
