// The board's on-screen keypad as the setup hosts it: it draws through the graphics output it is given and types
// the keys that the pointer presses while the setup hands the pointer over.
#include "board/overlay_window.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include "board/key_code_service.h"
#include "platform/efi/key_code_input.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using board::kOverlayHeight;
using board::kOverlayWidth;

// A graphics output that keeps what the window draws.
struct Output {
  efi::GraphicsOutputProtocol protocol{};
  struct Blt {
    uint64_t x, y, width, height;
    std::vector<efi::BltPixel> pixels;
  };
  std::vector<Blt> blts;
};
Output* TheOutput = nullptr;

Status EFIAPI RecordBlt(efi::GraphicsOutputProtocol*, efi::BltPixel* buffer, efi::BltOperation operation, uint64_t,
                        uint64_t, uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t) {
  if (operation == efi::BltOperation::kBufferToVideo)
    TheOutput->blts.push_back({x, y, width, height, std::vector<efi::BltPixel>(buffer, buffer + width * height)});
  return Status::kSuccess;
}

// A pointer at a settable place. With button events queued it also answers the state query, as the board's pointer
// service does: the oldest event not yet read, then the buttons held.
struct Pointer {
  efi::PointerServiceProtocol protocol{};
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  std::deque<efi::PointerStateCode> events;
};
Pointer* ThePointer = nullptr;

Status EFIAPI PointerPosition(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  *x = ThePointer->x;
  *y = ThePointer->y;
  *buttons = ThePointer->buttons;
  return Status::kSuccess;
}

Status EFIAPI PointerState(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
  std::deque<efi::PointerStateCode>& events = ThePointer->events;
  if (events.empty()) {
    *code = ThePointer->buttons & 1 ? efi::PointerStateCode::kLeftButton : efi::PointerStateCode::kNone;
  } else {
    *code = events.front();
    events.pop_front();
  }
  return Status::kSuccess;
}

class OverlayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    TheOutput = &output_;
    ThePointer = &pointer_;
    output_.protocol.blt = RecordBlt;
    pointer_.protocol.get_position = PointerPosition;
    ASSERT_EQ(board::InstallKeyCodeService(), Status::kSuccess);
    ASSERT_EQ(board::InstallOverlayWindow(), Status::kSuccess);
    window_ = LocateProtocol<board::OverlayWindowProtocol>();
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(window_->register_output(&output_.protocol, 1), Status::kSuccess);
    ASSERT_EQ(window_->start(), Status::kSuccess);
    ASSERT_EQ(window_->move(0, 400, 600), Status::kSuccess);
  }
  void TearDown() override { board::UninstallOverlayWindow(); }

  // Presses and releases the left button over a point of the window.
  void Click(int32_t x, int32_t y) {
    pointer_.x = 600 + x;
    pointer_.y = 400 + y;
    pointer_.buttons = 1;
    window_->set_pointer(&pointer_.protocol);
    pointer_.buttons = 0;
    window_->set_pointer(&pointer_.protocol);
  }
  std::u16string Typed() {
    auto* keys = LocateProtocol<efi::KeyCodeInputProtocol>();
    std::u16string typed;
    efi::KeyCodeRecord record{};
    while (keys->read_key(keys, &record) == Status::kSuccess) typed.push_back(record.key.unicode_char);
    return typed;
  }

  TestFirmware firmware_;
  Output output_;
  Pointer pointer_;
  board::OverlayWindowProtocol* window_ = nullptr;
};

// The centre of the key in a row and column of the keypad.
constexpr int32_t KeyX(int column) { return 8 + column * 32 + 14; }
constexpr int32_t KeyY(int row) { return 44 + row * 28 + 12; }

TEST_F(OverlayWindow, ItDrawsTheWholeWindowThroughTheOutputItWasGivenWhenActivated) {
  EXPECT_TRUE(output_.blts.empty()) << "nothing is drawn before it is active";
  ASSERT_EQ(window_->activate(), Status::kSuccess);
  EXPECT_EQ(window_->active, 1);
  ASSERT_EQ(output_.blts.size(), 1u);
  const auto& blt = output_.blts.back();
  EXPECT_EQ((std::array<uint64_t, 4>{blt.x, blt.y, blt.width, blt.height}),
            (std::array<uint64_t, 4>{600, 400, kOverlayWidth, kOverlayHeight}));
  uint32_t width = 0, height = 0, top = 0, left = 0;
  window_->get_size(&width, &height);
  window_->get_position(0, &top, &left);
  EXPECT_EQ((std::array<uint32_t, 4>{width, height, top, left}),
            (std::array<uint32_t, 4>{kOverlayWidth, kOverlayHeight, 400, 600}));
  std::vector<efi::BltPixel> copy(size_t{kOverlayWidth} * kOverlayHeight);
  ASSERT_EQ(window_->copy_image(copy.data()), Status::kSuccess);
  EXPECT_EQ(copy, blt.pixels);
  ASSERT_EQ(window_->deactivate(), Status::kSuccess);
  EXPECT_EQ(window_->active, 0);
}

TEST_F(OverlayWindow, ClickedKeysAreTypedByTheModeOfTheField) {
  window_->activate();
  window_->set_mode(board::OverlayMode::kDecimal);
  Click(KeyX(0), KeyY(0));       // 7
  Click(KeyX(3), KeyY(0));       // A: no digit
  Click(KeyX(0), KeyY(3));       // 0
  Click(KeyX(2), KeyY(3));       // backspace
  Click(KeyX(3), KeyY(3));       // no key there
  Click(KeyX(0) + 15, KeyY(0));  // between two keys
  Click(KeyX(4), KeyY(3));       // Enter: the field commits
  EXPECT_EQ(Typed(), u"70\b\r");
  window_->set_mode(board::OverlayMode::kText);
  Click(KeyX(3), KeyY(0));
  Click(KeyX(4), KeyY(2));
  Click(KeyX(4), KeyY(3));
  EXPECT_EQ(Typed(), u"AF\r");
  // Holding the button types once; a window that is not active types nothing.
  pointer_ = {pointer_.protocol, 600 + KeyX(1), 400 + KeyY(1), 1};
  for (int pass = 0; pass < 3; ++pass) window_->set_pointer(&pointer_.protocol);
  EXPECT_EQ(Typed(), u"5");
  window_->deactivate();
  Click(KeyX(1), KeyY(1));
  EXPECT_EQ(Typed(), u"");
  // Each key pressed while active redraws the window.
  EXPECT_GE(output_.blts.size(), 5u);
}

// On a busy machine a click's press and release can both come between two passes of the setup, which hands the
// pointer over once in each: the button is already up again, but the events still wait in the state query.
TEST_F(OverlayWindow, AClickThatCameWithinOnePassStillTypesItsKey) {
  using Code = efi::PointerStateCode;
  const struct {
    std::deque<Code> events;
    int passes;
    std::u16string typed;
  } cases[] = {
      {{Code::kLeftButton, Code::kNone}, 2, u"5"},
      {{Code::kLeftButton, Code::kNone, Code::kLeftButton, Code::kNone}, 4, u"55"},
      {{Code::kRightButton, Code::kNone}, 2, u""},
      {{}, 2, u""},
  };
  window_->activate();
  window_->set_mode(board::OverlayMode::kDecimal);
  pointer_.protocol.get_state = PointerState;
  for (const auto& c : cases) {
    pointer_.x = 600 + KeyX(1), pointer_.y = 400 + KeyY(1), pointer_.buttons = 0;
    pointer_.events = c.events;
    for (int pass = 0; pass < c.passes; ++pass) window_->set_pointer(&pointer_.protocol);
    EXPECT_EQ(Typed(), c.typed) << c.events.size() << " events";
  }
}

TEST_F(OverlayWindow, ItsDisplayShowsANumbersDigitsButATextOnlyAsDots) {
  window_->activate();
  // The keys of the top row, pressed from a fresh entry; what the window's display then shows.
  const auto shown = [&](board::OverlayMode mode, std::initializer_list<int> columns) {
    window_->set_mode(board::OverlayMode::kReleased);
    window_->set_mode(mode);
    for (const int column : columns) Click(KeyX(column), KeyY(0));
    (void)Typed();
    std::vector<efi::BltPixel> image(size_t{kOverlayWidth} * kOverlayHeight);
    EXPECT_EQ(window_->copy_image(image.data()), Status::kSuccess);
    constexpr uint32_t kDisplayTop = 8, kDisplayBottom = 36;
    return std::vector<efi::BltPixel>(image.begin() + static_cast<ptrdiff_t>(kDisplayTop) * kOverlayWidth,
                                      image.begin() + static_cast<ptrdiff_t>(kDisplayBottom) * kOverlayWidth);
  };
  EXPECT_NE(shown(board::OverlayMode::kDecimal, {0, 1}), shown(board::OverlayMode::kDecimal, {1, 1})) << "78, 88";
  // A text field may be a password: "7A" and "BA" look alike, only their length shows.
  EXPECT_EQ(shown(board::OverlayMode::kText, {0, 3}), shown(board::OverlayMode::kText, {4, 3}));
  EXPECT_NE(shown(board::OverlayMode::kText, {0}), shown(board::OverlayMode::kText, {0, 3}));
}

}  // namespace
}  // namespace kova::test
