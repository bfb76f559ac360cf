#pragma once
// A text front end assembled from the engine's text-mode classes over parsed forms: the board's form set (every
// question kind, a sub-form, 40 questions, a modal form) and another driver's form set whose questions call their
// driver. The runner draws the current page, reads one action and hands it on, as a board's loop would.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/text/setup_app.h"
#include "platform/efi/hii_config.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {

// String ids of the board's package list, in the order of its fixture.
namespace board_string {
inline constexpr uint16_t kFormSet = 1, kMain = 2, kSub = 3, kDeep = 4, kMany = 5, kModal = 6, kHelp = 7,
                          kMismatch = 28, kDeepText = 29, kInfo = 30, kLongHelp = 40, kLongOption = 44;
}

class TextAppTest : public TextTest {
 public:
  using TextTest::Key;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Types the keys and runs the loop until the last one was handled.
  void Drive(std::initializer_list<Key> keys);
  void Drive(std::u16string_view text) {
    for (char16_t c : text) Drive({{0, c}});
  }
  // Runs the loop until the keys scripted so far were handled.
  void Run() { Drive({}); }
  // Draws the current page and sends it to the console.
  void Show();
  // Hands the application a click of the kind at the cell (kinds as the board's click decoder reads them: 1
  // escape, 2 a press, 4 enter, 6 a drag step).
  void Click(uint32_t column, uint32_t row, uint32_t kind);

  engine::SetupApp& app() { return *app_; }
  engine::SetupPage& page() { return *app_->current_page(); }
  engine::SetupFrame& list() { return *page().questions(); }
  // The page of the board's form with that id, or of the driver's page.
  uint32_t PageOfForm(uint16_t form_id, bool driver = false) const;
  void Open(uint16_t form_id, bool driver = false);
  // Focuses the question of the current page with the id.
  engine::EngineControl* Focus(uint16_t question_id);
  size_t IndexOf(uint16_t question_id);
  // The bytes of the board's "Setup" variable in the cache.
  Bytes Setup(size_t offset, size_t width) const;
  void SetSetup(size_t offset, ByteView bytes);

  // What the driver's Config Access was told.
  struct Call {
    efi::BrowserAction action;
    uint16_t question;
    uint64_t value;
  };
  static inline std::vector<Call> Calls;
  static inline Status CallbackAnswer = Status::kSuccess;

  efi::HiiHandle board_ = nullptr;
  efi::HiiHandle driver_ = nullptr;
  std::unique_ptr<engine::SetupApp> app_;
  static inline efi::Time Clock{};

 public:
  static efi::Time& ClockValue();

 private:
  static Status EFIAPI Extract(const efi::HiiConfigAccessProtocol*, const efi::Char16*, efi::Char16**, efi::Char16**) {
    return Status::kNotFound;
  }
  static Status EFIAPI Route(const efi::HiiConfigAccessProtocol*, const efi::Char16*, efi::Char16**) {
    return Status::kSuccess;
  }
  static Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction action, efi::QuestionId id,
                                uint8_t, efi::IfrTypeValue* value, efi::BrowserActionRequest*) {
    uint64_t v = 0;
    if (value != nullptr) std::memcpy(&v, value, sizeof(v));
    Calls.push_back({action, id, v});
    return CallbackAnswer;
  }
  efi::HiiConfigAccessProtocol access_{Extract, Route, Callback};
};

}  // namespace kova::test
