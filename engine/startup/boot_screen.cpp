#include "engine/startup/boot_screen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/forms/form_parser.h"
#include "engine/hii/status_report.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/boot_logo_table.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/named_event.h"
#include "platform/efi/device_path.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/status_code.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::engine {

bool SetupSessionActive = false;

namespace {

BootScreenSeams Seams;
// Set by the first before-boot processing of the boot: the platform's count of table changes then.
std::optional<uint64_t> BeforeBootDoneUnder;

constexpr efi::Guid kBeforeBootEventGuid = {
    0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
constexpr efi::Guid kPasswordRecordGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr efi::StatusCodeValue kBeforeBootProgress = 0x03050007;
constexpr uint8_t kSectionRaw = 0x19;
constexpr size_t kEdidSize = 128;
constexpr uint8_t kQuietBootNative = 2;
constexpr size_t kQuietBootOffset = 80;

// Post status values that mean setup was entered.
constexpr uint8_t kSetupEntered = 4;
constexpr uint8_t kSetupRunning = 5;

void ClearScreen() {
  if (Seams.clear_graphics_screen) Seams.clear_graphics_screen();
}

bool QuietBootInNativeMode() {
  const auto record = ReadVariable(u"ZELBRWSetup", kPasswordRecordGuid);
  return record && record->data.size() > kQuietBootOffset && record->data[kQuietBootOffset] == kQuietBootNative;
}

}  // namespace

const BootScreenSeams& GetBootScreenSeams() { return Seams; }
void SetBootScreenSeams(const BootScreenSeams& seams) { Seams = seams; }

namespace {

Status StartFromSeams() {
  return Seams.start_graphical_setup
             ? Seams.start_graphical_setup(GetEngineFirmware().image, GetEngineFirmware().system_table)
             : Status::kNotFound;
}

}  // namespace

Status RunGraphicalSetupWith(Status (*start)()) {
  if (Seams.stop_post_key_timer) Seams.stop_post_key_timer();
  SetupSessionActive = true;
  if (Seams.refresh_version_line) Seams.refresh_version_line();
  const Status status = start ? start() : Status::kNotFound;
  SetupSessionActive = false;
  return status;
}

Status RunGraphicalSetup() { return RunGraphicalSetupWith(StartFromSeams); }

void BeforeBootProcessing() {
  if (BeforeBootDoneUnder == FirmwareGeneration()) return;
  SignalNamedEvent(kBeforeBootEventGuid);
  BeforeBootDoneUnder = FirmwareGeneration();
  InvokeHook(HookId::kBeforeBoot, GetHookDefaults().check_second_password);
  if ((PostStatus == kSetupEntered || PostStatus == kSetupRunning) && Seams.set_display_mode_1024) {
    Seams.set_display_mode_1024();
  }
  SignalNamedEvent(kBeforeBootEventGuid);
  (void)ReportStatusCodeValue(efi::kProgressCode, kBeforeBootProgress);
}

std::optional<DisplaySize> NativeSizeFromEdid(ByteView edid) {
  if (edid.size() < kEdidSize) return std::nullopt;
  // Feature support, bit 1: the preferred timing (the first detailed timing) is the native format.
  if ((edid[efi::edid::kFeatureSupport] & efi::edid::kPreferredTimingIsNative) == 0) return std::nullopt;
  const auto active = [&](size_t low, size_t high) {
    return static_cast<uint32_t>(((edid[high] & 0xF0) << 4) | edid[low]);
  };
  const DisplaySize size{active(efi::edid::kHorizontalActiveLow, efi::edid::kHorizontalActiveHigh),
                         active(efi::edid::kVerticalActiveLow, efi::edid::kVerticalActiveHigh)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

void SelectDisplayModeFromEdid() {
  efi::Handle display = nullptr;
  efi::GraphicsOutputProtocol* gop = nullptr;
  for (efi::Handle handle : LocateHandles<efi::GraphicsOutputProtocol>()) {
    if (!HandleProtocol<efi::DevicePathProtocol>(handle)) continue;
    display = handle;
    gop = HandleProtocol<efi::GraphicsOutputProtocol>(handle);
    break;
  }
  if (!gop || !gop->mode) return;
  // Without the monitor's EDID there is no native size, and 1024 x 768 is chosen.
  std::optional<DisplaySize> native;
  if (const auto* active = HandleProtocol<efi::EdidActiveProtocol>(display)) {
    if (!QuietBootInNativeMode()) {
      ClearScreen();
      return;
    }
    if (active->edid) native = NativeSizeFromEdid(ByteView(active->edid, active->size_of_edid));
  }

  std::optional<uint32_t> exact, same_ratio, standard;
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || !info) continue;
    const uint64_t width = info->horizontal_resolution;
    const uint64_t height = info->vertical_resolution;
    internal::FreePool(info);
    if (native && width == native->width && height == native->height) exact = mode;
    if (native && width * native->height == height * native->width) same_ratio = mode;
    if (width == kSetupScreenWidth && height == kSetupScreenHeight) standard = mode;
  }
  const std::optional<uint32_t> chosen = native ? (exact ? exact : same_ratio ? same_ratio : standard) : standard;
  if (!chosen) return;
  gop->set_mode(gop, *chosen);
  ClearScreen();
}

void ScaleImageBilinear(std::span<const efi::BltPixel> source, uint32_t source_width, uint32_t source_height,
                        std::span<efi::BltPixel> target, uint32_t target_width, uint32_t target_height) {
  if (source_width == 0 || source_height == 0 || target_width == 0 || target_height == 0) return;
  if (source.size() < uint64_t{source_width} * source_height || target.size() < uint64_t{target_width} * target_height)
    return;
  const uint64_t step_x = uint64_t{source_width} * 256 / target_width;
  const uint64_t step_y = uint64_t{source_height} * 256 / target_height;
  for (uint32_t row = 0; row < target_height; ++row) {
    const uint64_t sy = row * step_y;
    const uint32_t iy = std::min<uint32_t>(static_cast<uint32_t>(sy >> 8), source_height - 1);
    const int64_t fy = static_cast<int64_t>(sy & 0xFF);
    const uint32_t below = iy + 1 < source_height ? iy + 1 : iy;
    for (uint32_t column = 0; column < target_width; ++column) {
      const uint64_t sx = column * step_x;
      const uint32_t ix = std::min<uint32_t>(static_cast<uint32_t>(sx >> 8), source_width - 1);
      const int64_t fx = static_cast<int64_t>(sx & 0xFF);
      const uint32_t right = ix + 1 < source_width ? ix + 1 : ix;
      const efi::BltPixel& p00 = source[uint64_t{iy} * source_width + ix];
      const efi::BltPixel& p10 = source[uint64_t{iy} * source_width + right];
      const efi::BltPixel& p01 = source[uint64_t{below} * source_width + ix];
      const efi::BltPixel& p11 = source[uint64_t{below} * source_width + right];
      const auto blend = [&](uint8_t efi::BltPixel::*channel) {
        const int64_t top = int64_t{p00.*channel} * 256 + fx * (int64_t{p10.*channel} - p00.*channel);
        const int64_t bottom = int64_t{p01.*channel} * 256 + fx * (int64_t{p11.*channel} - p01.*channel);
        return static_cast<uint8_t>((top * 256 + fy * (bottom - top)) >> 16);
      };
      efi::BltPixel& out = target[uint64_t{row} * target_width + column];
      out.blue = blend(&efi::BltPixel::blue);
      out.green = blend(&efi::BltPixel::green);
      out.red = blend(&efi::BltPixel::red);
    }
  }
}

Result<Bytes> ReadFirmwareRawSection(const efi::Guid& file) {
  for (efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    const auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
    if (!volume) continue;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint32_t authentication = 0;
    const Status status = volume->read_section(volume, &file, kSectionRaw, 0, &buffer, &size, &authentication);
    if (status == Status::kBufferTooSmall) return status;
    if (IsError(status) || !buffer) continue;
    Bytes data(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    internal::FreePool(buffer);
    return data;
  }
  return Status::kNotFound;
}

void ShowSecurityViolation(Status status) {
  if (status != Status::kSecurityViolation) return;
  if (Seams.select_text_mode) Seams.select_text_mode();
  if (Seams.show_notice) (void)Seams.show_notice(kSecureBootViolationTitle, kSecureBootViolationMessage);
}

void ShowAccessDenied(Status status) {
  if (status != Status::kSecurityViolation && status != Status::kAccessDenied) return;
  const uint8_t previous = PostStatus;
  PostStatus = kSetupRunning;
  if (Seams.select_text_mode) Seams.select_text_mode();
  if (Seams.show_notice) (void)Seams.show_notice(kSecureBootViolationTitle, kSecureBootViolationMessage);
  MarkBootLogoCleared();
  PostStatus = previous;
}

Status GetPackageListClass(efi::HiiHandle handle, uint16_t* class_id, uint16_t* subclass) {
  const FormParser* parser = GetFormParser();
  if (!parser || !class_id || !subclass) return Status::kInvalidParameter;
  const auto value = reinterpret_cast<HiiHandleValue>(handle);
  for (const PackageListItem& row : parser->rows()) {
    if (row.handle != value || !row.package) continue;
    *class_id = row.class_id;
    *subclass = row.subclass;
    return Status::kSuccess;
  }
  return Status::kInvalidParameter;
}

}  // namespace kova::engine
