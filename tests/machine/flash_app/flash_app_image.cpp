// The board's stand-in front end for the updater's machine test: it takes the capsules on the USB stick through the
// steps that the updater takes (start the image's flash driver, validate, program), one "flash: " line for each,
// and resets into the programmed firmware after the last one. The refused files come first; the last is good.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/efi/flash_update.h"
#include "platform/file.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "update/flash/flash_start.h"

namespace kova {
namespace {

constexpr const char16_t* kFiles[] = {u"JUNK.CAP",    u"TRUNCATED.CAP", u"ZERO.CAP",
                                      u"CHANGED.CAP", u"OTHER.CAP",     u"GOOD.CAP"};
constexpr uint64_t kMaxCapsule = 32u << 20;

[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  DebugLog("flash: ");
  DebugLog(line);
  DebugLog("\n");
}

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

std::optional<PoolBuffer> ReadFromStick(std::u16string_view name) {
  for (const Volume& volume : ListVolumes()) {
    auto root = volume.OpenRoot();
    if (!root) continue;
    auto file = root->Open(name);
    if (!file) continue;
    auto contents = file->ReadAll(kMaxCapsule);
    if (contents) return std::move(*contents);
  }
  return std::nullopt;
}

// Bars on the log: how far programming got.
class LoggedProgress : public update::FlashProgress {
 public:
  void ShowProcessing() override { Say("processing"); }
  void Progress(uint32_t done, uint32_t total) override {
    if (done == total || done % 16 == 0) Say("progress %u of %u", done, total);
  }
};

Status EFIAPI RunFlow() {
  for (const char16_t* name : kFiles) {
    auto file = ReadFromStick(name);
    if (!file) {
      Say("%s missing", Narrow(name).c_str());
      continue;
    }
    const ByteView bytes(file->data(), file->size());
    const Status loaded = update::LoadFlashDriverFromImage(bytes);
    auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
    const Status lookup = protocol ? Status::kSuccess : Status::kNotFound;
    const Status valid = IsOk(loaded) ? update::ValidateBiosImage(file->data(), lookup, protocol) : loaded;
    Say("%s load %llx validate %llx services %zu", Narrow(name).c_str(), static_cast<unsigned long long>(loaded),
        static_cast<unsigned long long>(valid), LocateHandles<efi::FlashUpdateProtocol>().size());
    if (IsError(valid)) continue;
    if (const auto info = update::ReadSelectedBiosInfo()) {
      Say("selected model %s version %s date %s", info->model.c_str(), info->version.c_str(), info->date.c_str());
    }
    LoggedProgress progress;
    std::u16string error;
    const Status flashed = update::FlashBiosImage(file->data(), error, progress);
    Say("programmed %llx error '%s'", static_cast<unsigned long long>(flashed), Narrow(error).c_str());
    if (IsOk(flashed)) {
      Say("resetting");
      GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
    }
  }
  return Status::kAborted;
}

struct FrontEnd {
  static constexpr efi::Guid kGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
  Status(EFIAPI* run_post_flow)();
};
FrontEnd TheFrontEnd{RunFlow};

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) {
  efi::Handle handle = nullptr;
  return InstallProtocol(&handle, &TheFrontEnd);
}

}  // namespace kova
