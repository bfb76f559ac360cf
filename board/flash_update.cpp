#include "board/flash_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/flash_update_capsule.h"
#include "board/flash_volume.h"
#include "board/log.h"
#include "kova/build_settings.h"
#include "kova/flash_key.h"
#include "platform/efi/flash_update.h"
#include "platform/efi/section_extraction.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr size_t kBlockSize = size_t{64} * 1024;
constexpr size_t kMaxChip = 64u << 20;
constexpr uint32_t kRefused = 1;
constexpr uint32_t kNoChip = 2;
constexpr uint32_t kWriteFailed = 3;
constexpr efi::Guid kCrc32SectionGuid = {0xFC1BCDB0, 0x7D31, 0x49AA, {0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0, 0x83}};

// What the service's record points at: the identity it reports and its counters.
struct ServiceState {
  FirmwareIdentity identity;
  std::string error;
  uint32_t mode = 0;
  uint32_t remaining = 0;
  efi::FlashDataRecord record{};
  efi::FlashUpdateProtocol protocol{};
  bool resident = false;  // the board's own, or the driver started from an image
};
ServiceState State;

void Publish(const FirmwareIdentity& identity) {
  State.identity = identity;
  State.record.model = State.identity.model.c_str();
  State.record.version_major = State.identity.version_major.c_str();
  State.record.version_minor = State.identity.version_minor.c_str();
  State.record.date = State.identity.date.c_str();
}

void Fail(const std::string& text) {
  State.error = text;
  State.record.error_text = State.error.c_str();
}

uint32_t BlocksOf(size_t size) { return static_cast<uint32_t>((size + kBlockSize - 1) / kBlockSize); }

CapsuleCheck Check(const void* image) {
  const SigningKey key{settings::kFlashKeyModulus, settings::kFlashKeyExponent};
  return CheckCapsule(static_cast<const uint8_t*>(image), kMaxChip + kCapsuleHeaderSize, settings::kModel, key);
}

uint32_t EFIAPI Validate(const void* image, efi::FlashProgressNotify, uint64_t) {
  const CapsuleCheck check = Check(image);
  if (check.fault != CapsuleFault::kNone) {
    Fail(CapsuleFaultText(check.fault));
    return kRefused;
  }
  // From now on the record describes the image, and the counter holds the work that programming it takes.
  Publish(check.identity);
  State.remaining = BlocksOf(check.volume.size());
  return 0;
}

uint32_t EFIAPI Program(const void* image, efi::FlashProgressNotify progress, uint64_t) {
  const CapsuleCheck check = Check(image);
  if (check.fault != CapsuleFault::kNone) {
    Fail(CapsuleFaultText(check.fault));
    return kRefused;
  }
  efi::PciIoProtocol* chip = FindFlashChip();
  if (chip == nullptr) {
    Fail("The board has no flash chip.");
    return kNoChip;
  }
  chip->attributes(chip, efi::PciIoAttributeOperation::kEnable, efi::kPciIoAttributeMemory, nullptr);
  const uint64_t window = FlashWindowSize(chip);
  if (window != 0 && window < check.volume.size()) {
    Fail("The firmware is larger than the flash chip.");
    return kRefused;
  }
  const uint32_t blocks = BlocksOf(check.volume.size());
  State.remaining = blocks;
  std::vector<uint8_t> written(kBlockSize);
  for (uint32_t block = 0; block < blocks; ++block) {
    const size_t offset = size_t{block} * kBlockSize;
    const size_t length = std::min(kBlockSize, check.volume.size() - offset);
    auto* data = const_cast<uint8_t*>(check.volume.data() + offset);
    Status status = chip->mem.write(chip, efi::PciIoWidth::kUint32, kFlashBar, offset, length / 4, data);
    if (IsOk(status))
      status = chip->mem.read(chip, efi::PciIoWidth::kUint32, kFlashBar, offset, length / 4, written.data());
    if (IsError(status) || !std::equal(data, data + length, written.begin())) {
      char text[96];
      snprintf(text, sizeof(text), "Writing block %u of %u of the flash chip failed.", block + 1, blocks);
      Fail(text);
      return kWriteFailed;
    }
    --State.remaining;
    if (progress) progress();
  }
  Log("flash programmed by the %s service: %s %s%s %s", State.resident ? "resident" : "image's",
      State.identity.model.c_str(), State.identity.version_major.c_str(), State.identity.version_minor.c_str(),
      State.identity.date.c_str());
  return 0;
}

// The CRC32 GUID-defined section: its data is a 32-bit CRC of the contents that follow it.
Status EFIAPI ExtractCrc32(efi::GuidedSectionExtractionProtocol*, const void* input, void** output,
                           uint64_t* output_size, uint32_t* authentication) {
  if (input == nullptr || output == nullptr || output_size == nullptr || authentication == nullptr) {
    return Status::kInvalidParameter;
  }
  const auto* bytes = static_cast<const uint8_t*>(input);
  const size_t size = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  const size_t data_offset = LoadUnaligned<uint16_t>(bytes + efi::kGuidDefinedDataOffsetField);
  if (size == 0xFFFFFF || data_offset < 28 || data_offset > size) return Status::kVolumeCorrupted;
  const uint32_t expected = LoadUnaligned<uint32_t>(bytes + 24);
  const size_t length = size - data_offset;
  uint32_t crc = 0;
  GetBootServices()->calculate_crc32(const_cast<uint8_t*>(bytes + data_offset), length, &crc);
  KOVA_TRY(GetBootServices()->allocate_pool(efi::MemoryType::kBootServicesData, length ? length : 1, output));
  std::memcpy(*output, bytes + data_offset, length);
  *output_size = length;
  *authentication = crc == expected ? 0 : efi::kAuthStatusTestFailed;
  return Status::kSuccess;
}

Status EFIAPI Crc32Info(efi::GuidedSectionExtractionProtocol*, const void* input, uint32_t* output_size,
                        uint32_t* scratch_size, uint16_t* attributes) {
  if (input == nullptr || output_size == nullptr || scratch_size == nullptr || attributes == nullptr) {
    return Status::kInvalidParameter;
  }
  const auto* bytes = static_cast<const uint8_t*>(input);
  const size_t size = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  const size_t data_offset = LoadUnaligned<uint16_t>(bytes + efi::kGuidDefinedDataOffsetField);
  if (data_offset > size) return Status::kVolumeCorrupted;
  *output_size = static_cast<uint32_t>(size - data_offset);
  *scratch_size = 0;
  *attributes = LoadUnaligned<uint16_t>(bytes + efi::kGuidDefinedDataOffsetField + 2);
  return Status::kSuccess;
}

efi::GuidedSectionExtractionProtocol Crc32Extraction{ExtractCrc32, Crc32Info};

}  // namespace

Status InstallFlashUpdateService() {
  State.record.mode = &State.mode;
  State.record.remaining = &State.remaining;
  State.record.error_text = State.error.c_str();
  if (State.record.model == nullptr) Publish({});
  State.protocol.record = &State.record;
  State.protocol.program = Program;
  State.protocol.validate = Validate;
  efi::Handle handle = nullptr;
  return InstallProtocol(&handle, &State.protocol);
}

Status InstallFlashUpdate(ByteView running_volume) {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return Status::kNotReady;
  void* present = nullptr;
  if (IsError(boot->locate_protocol(&kCrc32SectionGuid, nullptr, &present))) {
    efi::Handle handle = nullptr;
    KOVA_TRY(
        boot->install_protocol_interface(&handle, &kCrc32SectionGuid, efi::InterfaceType::kNative, &Crc32Extraction));
  }
  const auto identity = FindFirmwareIdentity(running_volume);
  Publish(identity.value_or(FirmwareIdentity{settings::kModel, "", "", ""}));
  State.resident = true;
  Log("firmware: %s %s%s %s", State.identity.model.c_str(), State.identity.version_major.c_str(),
      State.identity.version_minor.c_str(), State.identity.date.c_str());
  return InstallFlashUpdateService();
}

}  // namespace kova::board
