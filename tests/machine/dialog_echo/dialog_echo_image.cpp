// A stand-in front end for the machine tests of the POST boxes: its power-on flow runs the message box (twice),
// the choice menu, the info, option and progress boxes and the input form on the real console and reports each
// result on the debug port. Every key that the console hands out is reported too, so that the test sends the next
// key only after the last one was taken.
#include <cstdio>
#include <string>

#include "engine/hii/hii_protocols.h"
#include "engine/hooks/hooks.h"
#include "engine/text/message_box.h"
#include "engine/text/text_screen.h"
#include "kova/string_ids.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_package.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "post/dialogs/post_dialogs.h"
#include "post/flow/post_hooks.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

const char test::kReportPrefix[] = "kova-dialogs: ";

namespace {

using test::Say;

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }
unsigned long long Code(Status status) { return static_cast<unsigned long long>(status); }

// Each key that leaves the console, counted.
efi::SimpleTextInputExProtocol* Keys = nullptr;
decltype(efi::SimpleTextInputExProtocol::read_key_stroke_ex) ConsoleRead = nullptr;
int KeysRead = 0;

Status EFIAPI CountingRead(efi::SimpleTextInputExProtocol* self, efi::KeyData* key) {
  const Status status = ConsoleRead(self, key);
  if (IsOk(status)) Say("read key %d", ++KeysRead);
  return status;
}

// The console's writes, counted while a box that did not change is drawn again.
efi::SimpleTextOutputProtocol* Console = nullptr;
decltype(efi::SimpleTextOutputProtocol::output_string) ConsoleWrite = nullptr;
int Writes = 0;

Status EFIAPI CountingWrite(efi::SimpleTextOutputProtocol* self, const efi::Char16* text) {
  ++Writes;
  return ConsoleWrite(self, text);
}

void RegisterOwnStrings(efi::Handle image) {
  void* list = nullptr;
  if (IsError(GetBootServices()->handle_protocol(image, &efi::HiiPackageListProtocol::kGuid, &list))) return;
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  efi::HiiHandle handle = nullptr;
  if (database == nullptr || IsError(database->new_package_list(
                                 database, static_cast<const efi::HiiPackageListHeader*>(list), nullptr, &handle))) {
    return;
  }
  engine::SetOwnHiiHandle(handle);
}

efi::Handle Image = nullptr;

Status EFIAPI RunPostFlow() {
  Say("start");
  if (IsError(engine::LocateHiiProtocols())) return Status::kNotFound;
  RegisterOwnStrings(Image);
  engine::SetHookDefaults({.map_key_to_action = post::MapKeyToAction});
  const efi::SystemTable* table = GetSystemTable();
  Keys = HandleProtocol<efi::SimpleTextInputExProtocol>(table->console_in_handle);
  if (Keys == nullptr) return Status::kNotFound;
  ConsoleRead = Keys->read_key_stroke_ex;
  Keys->read_key_stroke_ex = &CountingRead;
  engine::TextScreen& screen = engine::GetTextScreen();
  if (IsError(screen.Init())) return Status::kOutOfResources;
  screen.SelectTextMode();
  screen.ClearTextScreen();
  Say("screen %dx%d", screen.columns(), screen.rows());

  for (int run = 1; run <= 2; ++run) {
    Say("message box %d ready", run);
    uint8_t pressed = 0xEE;
    const Status status = post::RunPostMessageBox(u"Question", u"Go on with the test?", post::kBoxYesNo, &pressed);
    Say("message box %d: %llx pressed %u", run, Code(status), pressed);
    // The console is blanked under the screen's image: the same box must be written again.
    screen.ClearTextScreen();
  }

  post::PostMenuItem items[4] = {};
  const uint16_t ids[4] = {strings::kOk, strings::kCancel, strings::kYes, strings::kNo};
  for (int i = 0; i < 4; ++i) items[i].string_id = ids[i];
  items[1].state = post::PostMenuItemState::kDisabled;
  uint16_t chosen = 0;
  Say("menu ready");
  const Status menu = post::RunPostMenu(nullptr, strings::kBootMenu, 0, items, 4, &chosen);
  Say("menu: %llx chosen %u", Code(menu), chosen);

  const Status info = post::RunInfoBox(u"Note", u"An information box", 0, nullptr);
  screen.Flush();
  Say("info box: %llx", Code(info));

  const uint16_t buttons[3] = {strings::kOk, strings::kCancel, strings::kYes};
  uint8_t option = 0xEE;
  post::PostKey key{};
  Say("option box ready");
  const Status option_status = post::RunOptionMessageBox(
      u"Choose", u"Three buttons", u"footer", 0, post::kBoxCallerButtons, buttons, 3, nullptr, 0, &option, &key);
  Say("option box: %llx pressed %u", Code(option_status), option);

  void* progress = nullptr;
  const Status opened =
      post::RunStatusTextBox(post::kProgressOpen, u"Copying", u"Please wait", u"", 0, &progress, &key);
  const Status updated =
      post::RunStatusTextBox(post::kProgressUpdate, nullptr, u"Half way there", nullptr, 50, &progress, &key);
  Say("progress box: %llx %llx", Code(opened), Code(updated));
  (void)post::RunStatusTextBox(post::kProgressClose, nullptr, nullptr, nullptr, 0, &progress, &key);

  char16_t digits[8] = u"";
  char16_t letters[8] = u"";
  post::InputFormField fields[2] = {{strings::kOk, 6, 1, 0, digits}, {strings::kCancel, 6, 2, 1, letters}};
  Say("form ready");
  const Status form = post::RunInputForm(engine::GetOwnHiiHandle(), strings::kBootMenu, fields, 2, nullptr);
  Say("form: %llx digits %s letters %s", Code(form), Narrow(digits).c_str(), Narrow(letters).c_str());

  // The same box drawn again changes no cell, and nothing goes to the console.
  engine::MessageBox box;
  if (IsOk(box.Init({strings::kError, strings::kInvalidInputRange}))) {
    (void)box.Draw();
    Console = table->con_out;
    ConsoleWrite = Console->output_string;
    Console->output_string = &CountingWrite;
    (void)box.Draw();
    screen.Flush();
    Console->output_string = ConsoleWrite;
    Say("unchanged flush wrote %d", Writes);
  }
  Keys->read_key_stroke_ex = ConsoleRead;
  Say("done");
  return Status::kSuccess;
}

}  // namespace

Status ImageEntry(efi::Handle image, efi::SystemTable*) {
  Image = image;
  return test::InstallStandInPostFlow(&RunPostFlow);
}

}  // namespace kova
