#include "update/flash/flash_start.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kova/build_settings.h"
#include "platform/efi/console_control.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "update/flash/firmware_sections.h"
#include "update/format/image_walker.h"

namespace kova::update {
namespace {

constexpr uint64_t kSettleMicroseconds = 500'000;

void EFIAPI IgnoreProgress() {}

// The counter and start value of the programming call in progress, for the service's callback.
struct ProgrammingCall {
  const uint32_t* remaining = nullptr;
  uint32_t start = 0;
  FlashProgress* progress = nullptr;
};
ProgrammingCall Programming;

void EFIAPI OnFlashProgress() {
  if (Programming.remaining == nullptr || Programming.progress == nullptr) return;
  const uint32_t done = Programming.start - *Programming.remaining;
  if (done <= Programming.start) Programming.progress->Progress(done, Programming.start);
}

uint32_t Validate(efi::FlashUpdateProtocol& protocol, const void* file) {
  if (protocol.record && protocol.record->mode) *protocol.record->mode = efi::kFlashUpdateMode;
  return protocol.validate(file, IgnoreProgress, efi::kFlashUpdateArgument);
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Every handle that carries the running flash service, with the instance it carries.
std::vector<std::pair<efi::Handle, void*>> InstalledServices() {
  std::vector<std::pair<efi::Handle, void*>> services;
  for (efi::Handle handle : LocateHandles<efi::FlashUpdateProtocol>()) {
    if (void* instance = HandleProtocol<efi::FlashUpdateProtocol>(handle)) services.emplace_back(handle, instance);
  }
  return services;
}

// The flash service as the firmware had it before the first update replaced it (null when it had none).
efi::FlashUpdateProtocol* FirmwareService() {
  static std::optional<uint64_t> known_under;
  static efi::FlashUpdateProtocol* service = nullptr;
  if (known_under != FirmwareGeneration()) {
    service = LocateProtocol<efi::FlashUpdateProtocol>();
    known_under = FirmwareGeneration();
  }
  return service;
}

}  // namespace

Status LoadFlashDriverFromImage(ByteView file, ImageSource source) {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  if (!CapsuleClaimFits(file)) return Status::kBadBufferSize;
  const ByteView image = SkipCapsuleHeader(file);
  FirmwareSectionUnpacker unpacker;
  ImageWalker walker(unpacker);
  const auto driver = walker.FindFfsSection(image, &kFlashDriverFileGuid, efi::section::kPe32);
  if (!driver) return driver.status();
  const ByteView pe = SectionData(*driver);
  if (pe.empty()) return Status::kNotFound;

  // The service that the firmware started with vouches for the image before any of the image's code runs; a
  // driver that an earlier update started never does.
  efi::FlashUpdateProtocol* running = FirmwareService();
  if (running == nullptr && source == ImageSource::kDownload) return Status::kSecurityViolation;
  if (running != nullptr && Validate(*running, file.data()) != 0) return Status::kSecurityViolation;

  efi::Handle loaded = nullptr;
  Status status =
      boot->load_image(false, GetImageHandle(), nullptr, const_cast<uint8_t*>(pe.data()), pe.size(), &loaded);
  if (status == Status::kSecurityViolation) {
    if (loaded != nullptr) boot->unload_image(loaded);
    return status;
  }
  if (IsError(status)) return status;

  const auto previous = InstalledServices();
  for (const auto& [handle, instance] : previous) {
    boot->uninstall_protocol_interface(handle, &efi::FlashUpdateProtocol::kGuid, instance);
  }
  status = boot->start_image(loaded, nullptr, nullptr);
  if (IsOk(status) && LocateProtocol<efi::FlashUpdateProtocol>() == nullptr) status = Status::kNotFound;
  if (IsError(status)) {
    // Whatever the failed driver left behind goes, and the firmware keeps the flash service it had.
    for (const auto& [handle, instance] : InstalledServices()) {
      boot->uninstall_protocol_interface(handle, &efi::FlashUpdateProtocol::kGuid, instance);
    }
    for (auto [handle, instance] : previous) {
      const efi::Guid& guid = efi::FlashUpdateProtocol::kGuid;
      // A handle that lost its last protocol is gone; the service then gets a new one.
      if (IsError(boot->install_protocol_interface(&handle, &guid, efi::InterfaceType::kNative, instance))) {
        efi::Handle fresh = nullptr;
        boot->install_protocol_interface(&fresh, &guid, efi::InterfaceType::kNative, instance);
      }
    }
  }
  return status;
}

Status ValidateBiosImage(const void* file, Status lookup, efi::FlashUpdateProtocol* protocol) {
  if (IsError(lookup)) return lookup;
  if (protocol == nullptr) return Status::kNotFound;
  return Validate(*protocol, file) == 0 ? lookup : Status::kUnsupported;
}

std::optional<SelectedBiosInfo> ReadSelectedBiosInfo() {
  auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  if (protocol == nullptr || protocol->record == nullptr) return std::nullopt;
  const efi::FlashDataRecord& record = *protocol->record;
  return SelectedBiosInfo{Text(record.model), Text(record.version_major) + Text(record.version_minor),
                          Text(record.date)};
}

Status FlashBiosImage(const void* file, std::u16string& error_text, FlashProgress& progress) {
  error_text.clear();
  auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  if (protocol == nullptr || protocol->record == nullptr) {
    error_text = u"Updating failed!";
    return Status::kNotFound;
  }
  if (auto* console = LocateProtocol<efi::ConsoleControlProtocol>()) {
    std::u16string password(settings::kConsoleLockPassword);
    console->lock_std_in(console, password.data());
  }
  if (efi::SystemTable* table = GetSystemTable(); table && table->con_in) table->con_in->reset(table->con_in, false);
  progress.ShowProcessing();

  efi::FlashDataRecord& record = *protocol->record;
  Programming = {record.remaining, record.remaining ? *record.remaining : 0, &progress};
  if (record.mode) *record.mode = efi::kFlashUpdateMode;
  const uint32_t result = protocol->program(file, OnFlashProgress, efi::kFlashUpdateArgument);
  Programming = {};
  if (result != 0) {
    const std::string text = Text(record.error_text).substr(0, kFlashErrorTextCharacters);
    error_text.assign(text.begin(), text.end());
    return Status::kUnsupported;
  }
  GetBootServices()->stall(kSettleMicroseconds);
  return Status::kSuccess;
}

}  // namespace kova::update
