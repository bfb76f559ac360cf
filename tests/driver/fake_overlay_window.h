#pragma once
// A board module's overlay window for the session tests: 40 x 20 pixels at (100, 50) until the test or the setup
// moves it. It draws nothing of its own; it keeps its active flag as the setup reads it and the calls it was given,
// by name, in order. Made after the session (it installs itself on the session's test firmware) and gone before it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/overlay_window.h"
#include "platform/protocol.h"

namespace kova::test {

class FakeOverlayWindow {
 public:
  static constexpr uint32_t kWidth = 40;
  static constexpr uint32_t kHeight = 20;

  FakeOverlayWindow() {
    current_ = this;
    board::OverlayWindowProtocol& p = protocol_;
    p.start = Start;
    p.activate = Activate;
    p.deactivate = Deactivate;
    p.set_mode = SetMode;
    p.get_size = Size;
    p.move = Move;
    p.get_position = Position;
    p.set_pointer = SetPointer;
    p.stop = Stop;
    p.register_output = Register;
    p.copy_image = Copy;
    EXPECT_EQ(InstallProtocol(&handle_, &protocol_), Status::kSuccess);
  }
  ~FakeOverlayWindow() {
    (void)UninstallProtocol(handle_, &protocol_);
    current_ = nullptr;
  }
  FakeOverlayWindow(const FakeOverlayWindow&) = delete;
  FakeOverlayWindow& operator=(const FakeOverlayWindow&) = delete;

  bool active() const { return protocol_.active != 0; }
  board::OverlayMode mode() const { return mode_; }
  // Where the window stands now (the module may move itself).
  void MoveTo(uint32_t top, uint32_t left) { top_ = top, left_ = left; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  static Status Note(const char* call) {
    current_->calls_.emplace_back(call);
    return Status::kSuccess;
  }
  static Status EFIAPI Start() { return Note("start"); }
  static Status EFIAPI Activate() {
    current_->protocol_.active = 1;
    return Note("activate");
  }
  static Status EFIAPI Deactivate() {
    current_->protocol_.active = 0;
    return Note("deactivate");
  }
  static Status EFIAPI SetMode(board::OverlayMode mode) {
    current_->mode_ = mode;
    return Note("mode");
  }
  static Status EFIAPI Size(uint32_t* width, uint32_t* height) {
    *width = kWidth, *height = kHeight;
    return Status::kSuccess;
  }
  static Status EFIAPI Move(uint32_t, uint32_t top, uint32_t left) {
    current_->top_ = top, current_->left_ = left;
    return Note("move");
  }
  static Status EFIAPI Position(uint32_t, uint32_t* top, uint32_t* left) {
    *top = current_->top_, *left = current_->left_;
    return Status::kSuccess;
  }
  static Status EFIAPI SetPointer(efi::PointerServiceProtocol*) { return Status::kSuccess; }
  static Status EFIAPI Stop() { return Note("stop"); }
  static Status EFIAPI Register(efi::GraphicsOutputProtocol* output, uint8_t enable) {
    return Note(output != nullptr && enable != 0 ? "register" : "unregister");
  }
  static Status EFIAPI Copy(efi::BltPixel*) { return Status::kSuccess; }

  static inline FakeOverlayWindow* current_ = nullptr;
  board::OverlayWindowProtocol protocol_{};
  efi::Handle handle_ = nullptr;
  board::OverlayMode mode_ = board::OverlayMode::kReleased;
  uint32_t top_ = 50;
  uint32_t left_ = 100;
  std::vector<std::string> calls_;
};

}  // namespace kova::test
