#pragma once
// The key inputs of the console-input handle: the board's key-code service when it is there, else the console's
// extended text input.

#include "platform/efi/key_code_input.h"
#include "platform/efi/simple_text_input.h"
#include "toolkit/core/ui_app.h"

namespace kova::toolkit {

class CKeyCodeInput final : public CKeyInput {
 public:
  explicit CKeyCodeInput(efi::KeyCodeInputProtocol* service) : service_(service) {}
  std::optional<KeyRecord> ReadKey() override;
  bool IsKeyCodeService() const override { return true; }

 private:
  efi::KeyCodeInputProtocol* service_;
};

class CTextInputEx final : public CKeyInput {
 public:
  explicit CTextInputEx(efi::SimpleTextInputExProtocol* input) : input_(input) {}
  std::optional<KeyRecord> ReadKey() override;
  bool IsKeyCodeService() const override { return false; }

 private:
  efi::SimpleTextInputExProtocol* input_;
};

// The input of the system table's console-input handle, or null when it offers neither (then no key is read).
CKeyInput* OpenConsoleKeyInput();

}  // namespace kova::toolkit
