// How the time to open a form page in the graphical setup grows with its questions: a SendForm session on the test
// firmware over a form set whose menu refers to one form of 100, or of 1,000, questions; each run presses Enter on
// the reference and is timed from that key to the next read of the keyboard, which comes once the new page was
// built, laid out and painted. page_open_growth.py turns the two into a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "fixtures/bench/page_forms.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr efi::Guid kStoreGuid = {0x5EED0003, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr efi::Guid kList100 = {0x5EED0006, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr efi::Guid kList1000 = {0x5EED0007, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr int kFirstPrompt = 8;

using Clock = std::chrono::steady_clock;

Bytes Strings(int questions) {
  std::vector<std::u16string> strings = {u"Bench", u"Menu",   u"Questions", u"A question of the bench",
                                         u"Low",   u"Middle", u"High"};
  static_assert(kFirstPrompt == 8, "the prompts follow the seven fixed strings");
  for (int i = 0; i < questions; ++i) {
    std::u16string prompt = u"Question ";
    for (const char c : std::to_string(i + 1)) prompt.push_back(static_cast<char16_t>(c));
    strings.push_back(prompt);
  }
  return MakeStringPackage("en-US", strings);
}

// The driver on the test firmware with both form sets registered; it lives for the whole program, as the driver
// lives for a whole boot.
struct Bench {
  GuiSession session{std::vector<uint8_t>(459, 0)};
  efi::HiiHandle forms_100 = nullptr;
  efi::HiiHandle forms_1000 = nullptr;

  Bench() {
    TestFirmware& firmware = session.firmware();
    firmware.variables().Put(u"BenchConfig", kStoreGuid, 7, std::vector<uint8_t>(2000, 0));
    forms_100 =
        firmware
            .AddFormDriver(MakePackageList(
                kList100, {Bytes(std::begin(page_forms::kForms100), std::end(page_forms::kForms100)), Strings(100)}))
            .hii;
    forms_1000 = firmware
                     .AddFormDriver(MakePackageList(
                         kList1000,
                         {Bytes(std::begin(page_forms::kForms1000), std::end(page_forms::kForms1000)), Strings(1000)}))
                     .hii;
  }
};

Bench& TheBench() {
  // Never destroyed: the test firmware's end-of-test checks belong to the host tests.
  static Bench* bench = std::make_unique<Bench>().release();
  return *bench;
}

// The first read presses Enter on the menu's reference; the read after the pass that handled it ends the time and
// the session.
class OpenOnce final : public toolkit::CKeyInput {
 public:
  std::optional<toolkit::KeyRecord> ReadKey() override {
    ++reads_;
    if (reads_ == 1) {
      pressed_ = Clock::now();
      return toolkit::KeyRecord{0, u'\r', 0, 0};
    }
    if (reads_ == 3) opened_ = Clock::now();
    if (reads_ >= 3) toolkit::GetUiApp().Stop();
    return std::nullopt;
  }
  bool IsKeyCodeService() const override { return false; }
  double seconds() const { return std::chrono::duration<double>(opened_ - pressed_).count(); }

 private:
  int reads_ = 0;
  Clock::time_point pressed_, opened_;
};

void OpenPage(benchmark::State& state, efi::HiiHandle Bench::*forms) {
  Bench& bench = TheBench();
  const efi::FormBrowser2Protocol* browser = engine::GetFormBrowser2();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    OpenOnce keys;
    toolkit::GetUiApp().SetKeyInput(&keys);
    efi::HiiHandle handles[] = {bench.*forms};
    efi::BrowserActionRequest request{};
    (void)browser->send_form(browser, handles, 1, nullptr, 0, nullptr, &request);
    toolkit::GetUiApp().SetKeyInput(nullptr);
    state.SetIterationTime(keys.seconds());
  }
}

void page_open_100_questions_ms(benchmark::State& state) { OpenPage(state, &Bench::forms_100); }
void page_open_1000_questions_ms(benchmark::State& state) { OpenPage(state, &Bench::forms_1000); }
BENCHMARK(page_open_100_questions_ms)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(page_open_1000_questions_ms)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace kova::test
