#include "board/language_codes.h"

#include <cstring>
#include <string_view>

#include "platform/efi/guids.h"
#include "platform/firmware.h"

namespace kova::board {
namespace {

constexpr std::u16string_view kCodesName = u"PlatformLangCodes";
constexpr uint32_t kCodesAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

decltype(efi::RuntimeServices::get_variable) firmware_get_variable = nullptr;
efi::RuntimeServices* overlaid = nullptr;
efi::Event exit_event = nullptr;
uint64_t exit_event_under = 0;  // the platform's count of table changes when the event was made

bool IsCodesVariable(const efi::Char16* name, const efi::Guid* guid) {
  if (name == nullptr || guid == nullptr || *guid != efi::kGlobalVariableGuid) return false;
  for (size_t i = 0; i <= kCodesName.size(); ++i) {
    const char16_t expected = i < kCodesName.size() ? kCodesName[i] : u'\0';
    if (static_cast<char16_t>(name[i]) != expected) return false;
  }
  return true;
}

void UpdateChecksum(efi::RuntimeServices& table) {
  table.header.crc32 = 0;
  uint32_t crc = 0;
  GetBootServices()->calculate_crc32(&table, table.header.header_size, &crc);
  table.header.crc32 = crc;
}

Status EFIAPI GetVariable(const efi::Char16* name, const efi::Guid* guid, uint32_t* attributes, uint64_t* size,
                          void* data) {
  if (!IsCodesVariable(name, guid)) return firmware_get_variable(name, guid, attributes, size, data);
  if (size == nullptr) return Status::kInvalidParameter;
  constexpr uint64_t kSize = sizeof(kPlatformLanguageCodes);
  if (*size < kSize) {
    *size = kSize;
    return Status::kBufferTooSmall;
  }
  if (data == nullptr) return Status::kInvalidParameter;
  memcpy(data, kPlatformLanguageCodes, kSize);
  *size = kSize;
  if (attributes != nullptr) *attributes = kCodesAttributes;
  return Status::kSuccess;
}

void EFIAPI OnExitBootServices(efi::Event, void*) { RemoveLanguageOverlay(); }

}  // namespace

Status InstallLanguageOverlay() {
  efi::RuntimeServices* table = GetRuntimeServices();
  efi::BootServices* boot = GetBootServices();
  if (table == nullptr || boot == nullptr) return Status::kNotReady;
  if (overlaid != nullptr) return Status::kAlreadyStarted;
  if (exit_event == nullptr || exit_event_under != FirmwareGeneration()) {
    KOVA_TRY(boot->create_event(efi::kEvtSignalExitBootServices, efi::kTplNotify, &OnExitBootServices, nullptr,
                                &exit_event));
    exit_event_under = FirmwareGeneration();
  }
  firmware_get_variable = table->get_variable;
  table->get_variable = &GetVariable;
  UpdateChecksum(*table);
  overlaid = table;
  return Status::kSuccess;
}

void RemoveLanguageOverlay() {
  if (overlaid == nullptr) return;
  // Whoever took GetVariable's place after us keeps it; our own entry must not outlive the boot services.
  if (overlaid->get_variable == &GetVariable) overlaid->get_variable = firmware_get_variable;
  UpdateChecksum(*overlaid);
  overlaid = nullptr;
  // The exit event stays: closing it would free memory, which is not allowed while boot services end, and once the
  // overlay is gone its notification does nothing.
}

}  // namespace kova::board
