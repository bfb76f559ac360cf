#include "post/dialogs/ui_service.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/hii/hii_strings.h"
#include "engine/settings/save_discard.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/cached_variable.h"
#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::post {
namespace {

UiServiceSeams Seams;
constexpr uint8_t kBoxFailed = 255;

// The POST front-end interface as far as this service calls it: its message box is slot 4, which the graphical
// front end replaces while it runs.
using MessageBoxSlot = Status(EFIAPI*)(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed);
constexpr size_t kMessageBoxSlot = 4;
constexpr size_t kFrontEndSlots = 18;
struct PostFrontEndView {
  void* slots[kFrontEndSlots];
};

MessageBoxSlot FrontEndMessageBox() {
  static FirmwarePointer<PostFrontEndView> located;
  const PostFrontEndView* front_end = located.Get([]() -> PostFrontEndView* {
    void* found = nullptr;
    const Status status = GetBootServices()->locate_protocol(&engine::kPostFrontEndProtocolGuid, nullptr, &found);
    return IsOk(status) ? static_cast<PostFrontEndView*>(found) : nullptr;
  });
  return front_end != nullptr ? reinterpret_cast<MessageBoxSlot>(front_end->slots[kMessageBoxSlot]) : nullptr;
}

std::span<const engine::VariableRecord> Variables() {
  const engine::EngineTables* tables = engine::GetEngineTables();
  return tables != nullptr ? tables->variables() : std::span<const engine::VariableRecord>();
}

Status EFIAPI GetEngineTables(UiEngineTables* out) {
  if (out == nullptr) return Status::kInvalidParameter;
  out->variable_cache = &engine::GetVariableCache();
  out->variables = Variables().data();
  out->variable_count = Variables().size();
  return Status::kSuccess;
}

Status EFIAPI WriteListed(uint32_t index, const void* data, uint64_t size) {
  if (data == nullptr && size != 0) return Status::kInvalidParameter;
  return engine::WriteListedVariable(index, ByteView(static_cast<const uint8_t*>(data), size));
}

Status EFIAPI ReadListed(uint32_t index, void* buffer, uint64_t* size) {
  if (size == nullptr) return Status::kInvalidParameter;
  const Bytes value = engine::ReadListedVariable(index);
  if (value.empty()) return Status::kNotFound;
  const uint64_t room = *size;
  *size = value.size();
  if (buffer == nullptr || room < value.size()) return Status::kBufferTooSmall;
  std::memcpy(buffer, value.data(), value.size());
  return Status::kSuccess;
}

uint8_t EFIAPI ShowMessageBoxByToken(const UiMessageRequest* request, uint8_t type) {
  if (request == nullptr) return kBoxFailed;
  // In the language that "PlatformLang" names now: the caller may have changed it since setup last drew.
  const std::u16string title = engine::HiiGetString(request->handle, request->title_id).value_or(u"");
  const std::u16string message = engine::HiiGetString(request->handle, request->message_id).value_or(u"");
  uint8_t pressed = kBoxFailed;
  Status status = Status::kSuccess;
  if (Seams.message_box != nullptr) {
    status = Seams.message_box(title.c_str(), message.c_str(), type, &pressed);
  } else if (const MessageBoxSlot slot = FrontEndMessageBox(); slot != nullptr) {
    status = slot(title.c_str(), message.c_str(), type, &pressed);
  } else {
    status = RunPostMessageBox(title.c_str(), message.c_str(), type, &pressed);
  }
  if (IsError(status)) return kBoxFailed;
  return pressed == kNoButtonChosen ? kBoxFailed : pressed;
}

Status EFIAPI FindCachedVariable(const char16_t* name, const efi::Guid* guid, void** buffer, uint64_t* size) {
  if (name == nullptr || guid == nullptr || buffer == nullptr || size == nullptr) return Status::kInvalidParameter;
  const auto bytes = engine::FindCachedVariable(name, *guid);
  if (!bytes) return Status::kNotFound;
  *buffer = bytes->data();
  *size = bytes->size();
  return Status::kSuccess;
}

uint64_t EFIAPI EditKeyBusyFlags() { return Seams.edit_key_busy_flags ? Seams.edit_key_busy_flags() : 0; }
uint64_t EFIAPI ZeroMethod() { return 0; }

Status EFIAPI ShowEditBox(efi::HiiHandle handle, uint16_t title_id, uint16_t prompt_id, char16_t* buffer,
                          uint64_t size) {
  if (Seams.show_edit_box == nullptr) return Status::kUnsupported;
  return Seams.show_edit_box(handle, title_id, prompt_id, buffer, size);
}

Status EFIAPI LaunchProfilePage(UiProfileCallback callback) {
  if (Seams.launch_profile_page == nullptr) return Status::kUnsupported;
  return Seams.launch_profile_page(callback);
}

void EFIAPI LoadDefaults() { engine::LoadDefaultValues(engine::GetVariableCache().standard); }

UiServiceProtocol Protocol{&GetEngineTables,  &WriteListed, &ReadListed,  &ShowMessageBoxByToken, &FindCachedVariable,
                           &EditKeyBusyFlags, &ZeroMethod,  &ShowEditBox, &LaunchProfilePage,     &LoadDefaults};

}  // namespace

const UiServiceSeams& GetUiServiceSeams() { return Seams; }
void SetUiServiceSeams(const UiServiceSeams& seams) { Seams = seams; }
UiServiceProtocol& GetUiServiceProtocol() { return Protocol; }

void InstallUiServiceProtocol() {
  efi::Handle image = GetImageHandle();
  if (image != nullptr && HandleProtocol<UiServiceProtocol>(image) == nullptr) {
    (void)InstallProtocol(&image, &Protocol);
  }
  engine::SignalNamedEvent(kUiServiceInstalledEventGuid);
}

}  // namespace kova::post
