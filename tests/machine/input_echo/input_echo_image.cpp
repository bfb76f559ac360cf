// A stand-in front end for the machine tests of the board: its power-on flow reports on the debug port what arrives
// through the board's services (keys, pointer, languages, display modes, boot options) until the key 'q' ends it.
// 'w' counts up a non-volatile variable of its own and 'r' resets the machine, so that a test sees a setting
// survive a reset.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/efi/console_control.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/guids.h"
#include "platform/efi/image_provider.h"
#include "platform/efi/key_code_input.h"
#include "platform/efi/pointer_service.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "platform/variable.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

// Reports once what the board offers, then echoes keys and pointer states in a polling loop.
// ImageEntry only installs RunPostFlow, which prints the stored count, runs the report functions
// and prepares the pointer before it says "ready"; from then on it reads input. The count lives in
// a non-volatile variable, so the first line after a reset shows what the last 'w' stored. The
// loop ends on 'q', and a missing key or pointer service ends the flow before the loop starts.
const char test::kReportPrefix[] = "kova-echo: ";

namespace {

using test::Say;

constexpr efi::Guid kToolkitPackage{0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
// The pause at the end of each pass, 5 ms, which allows at most 200 passes a second.
constexpr uint64_t kPassMicroseconds = 5000;
constexpr efi::Guid kEchoVariableGuid{0x5B0E9F2A, 0x41C7, 0x4E3D, {0x9A, 0x6B, 0x2F, 0x81, 0xC4, 0x07, 0xD3, 0x55}};
constexpr char16_t kCountVariable[] = u"KovaEchoCount";
constexpr uint32_t kNonVolatile =
    efi::kVariableNonVolatile | efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

void ReportLanguages() {
  const auto codes = ReadVariable(u"PlatformLangCodes", efi::kGlobalVariableGuid);
  if (!codes) return Say("languages: none");
  Say("languages: %.*s", static_cast<int>(codes->data.size() - 1), reinterpret_cast<const char*>(codes->data.data()));
}

void ReportFirstWideMode() {
  auto* gop = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (gop == nullptr) return Say("no display");
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    // A mode that cannot be queried is passed over; `info` is valid only after a success.
    if (IsError(gop->query_mode(gop, mode, &size, &info))) continue;
    const uint32_t width = info->horizontal_resolution;
    const uint32_t height = info->vertical_resolution;
    // query_mode allocates the information and the caller frees it, so the width and height are
    // copied out first.
    GetBootServices()->free_pool(info);
    if (width != 1024) continue;
    const Status set = gop->set_mode(gop, mode);
    // Prints the size asked for and the size the display then reports, so that a mode that was not
    // set shows.
    Say("first 1024-wide mode %ux%u, set %llx to %ux%u", width, height, static_cast<unsigned long long>(set),
        gop->mode->info->horizontal_resolution, gop->mode->info->vertical_resolution);
    return;
  }
}

void ReportBootOptions() {
  const auto order = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  std::string names;
  // BootOrder is a list of 16-bit little-endian numbers: the bytes 01 00 give "Boot0001". An odd
  // last byte is ignored, and a missing variable leaves the list empty.
  for (size_t i = 0; order && i + 1 < order->data.size(); i += 2) {
    char name[16];
    snprintf(name, sizeof(name), "Boot%04X", order->data[i] | order->data[i + 1] << 8);
    std::u16string wide(name, name + 8);
    const auto option = ReadVariable(wide, efi::kGlobalVariableGuid);
    // A load option begins with 4 bytes of attributes and 2 bytes of path list length, so the
    // description starts at byte 6 and 8 bytes hold its first character.
    if (!option || option->data.size() < 8) continue;
    names += names.empty() ? "" : ",";
    for (size_t c = 6; c + 1 < option->data.size() && option->data[c] != 0; c += 2) {
      // Keeps the low byte of each UTF-16 character, which is enough for names in plain ASCII.
      names += static_cast<char>(option->data[c]);
    }
  }
  Say("boot options: [%s]", names.c_str());
}

void ReportServices() {
  auto* console = LocateProtocol<efi::ConsoleControlProtocol>();
  // These starting values are what the report prints when there is no console control.
  efi::ConsoleScreenMode mode = efi::ConsoleScreenMode::kText;
  bool gop = false, locked = true;
  if (console != nullptr) console->get_mode(console, &mode, &gop, &locked);
  Say("console control: %s, mode %u, graphics %d, locked %d", console ? "yes" : "no", static_cast<unsigned>(mode), gop,
      locked);
  auto* images = LocateProtocol<efi::ImageProviderProtocol>();
  const void* data = nullptr;
  uint64_t size = 0;
  const Status arrow = images ? images->get_image(images, &kToolkitPackage, 2560, &data, &size) : Status::kNotFound;
  // A PNG begins with the byte 0x89 and then the letters PNG, so its second byte is 'P'. The
  // status and size are tested before the data is touched.
  const bool png = !IsError(arrow) && size > 8 && static_cast<const uint8_t*>(data)[1] == 'P';
  Say("arrow image: %llx, %llu bytes, png %d", static_cast<unsigned long long>(arrow),
      static_cast<unsigned long long>(size), png);
}

// A variable that does not exist yet counts as 0, so the first 'w' writes 1.
uint32_t StoredCount() { return ReadVariableAs<uint32_t>(kCountVariable, kEchoVariableGuid).value_or(0); }

void CountUp() {
  const uint32_t count = StoredCount() + 1;
  const Status written = WriteVariableAs(kCountVariable, kEchoVariableGuid, kNonVolatile, count);
  Say("count %u written: %llx", count, static_cast<unsigned long long>(written));
}

Status EFIAPI RunPostFlow() {
  Say("stored count %u", StoredCount());
  ReportLanguages();
  ReportFirstWideMode();
  ReportBootOptions();
  ReportServices();
  const efi::Handle console_in = GetSystemTable()->console_in_handle;
  auto* keys = HandleProtocol<efi::KeyCodeInputProtocol>(console_in);
  auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
  if (keys == nullptr || pointer == nullptr) {
    Say("missing service: keys %d, pointer %d", keys != nullptr, pointer != nullptr);
    return Status::kNotFound;
  }
  // The range, mode and visibility are set before "ready" is printed, so a test that waits for
  // that line finds the pointer set up.
  pointer->set_range(pointer, 0, 0, 1024, 768);
  pointer->set_mode(pointer, efi::PointerMode::kTracking);
  pointer->set_visibility(pointer, efi::PointerVisibility::kShown);
  Say("ready");
  // Kept from pass to pass so that a line is printed only when the state code changes; a move that
  // leaves the code as it was prints nothing.
  auto last_code = efi::PointerStateCode::kNone;
  for (;;) {
    efi::KeyCodeRecord key{};
    if (!IsError(keys->read_key(keys, &key))) {
      Say("key scan %x char %x shift %x position %u", key.key.scan_code, key.key.unicode_char, key.shift_state,
          static_cast<unsigned>(key.position));
      if (key.key.unicode_char == u'q') return Status::kSuccess;
      if (key.key.unicode_char == u'w') CountUp();
      if (key.key.unicode_char == u'r')
        GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
    }
    // Polls before the position and state are read, so that both belong to the current pass.
    pointer->poll(pointer);
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    auto code = efi::PointerStateCode::kNone;
    pointer->get_position(pointer, &x, &y, &buttons);
    pointer->get_state(pointer, &code);
    if (code != last_code) Say("pointer at %d %d code %u", x, y, static_cast<unsigned>(code));
    last_code = code;
    pointer->per_pass(pointer);
    GetBootServices()->stall(kPassMicroseconds);
  }
}

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) { return test::InstallStandInPostFlow(&RunPostFlow); }

}  // namespace kova
