#include "board/defaults_images.h"

#include <cstring>

#include "kova/board_defaults.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr efi::Guid kDefaultsImageGuid = {0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
constexpr uint32_t kAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

constexpr char kRecordSignature[] = {'V', 'R', 'E', 'C'};
constexpr size_t kRecordHeader = 11;
constexpr size_t kExtendedHeader = 4;

}  // namespace

std::optional<Bytes> StandardDefaultOf(std::u16string_view name, const efi::Guid& guid) {
  const ByteView image(kStandardDefaultsImage);
  // Records from the start; the GUID table grows down from the end, index 0 last.
  for (size_t at = 0; at + kRecordHeader <= image.size();) {
    const ByteView record = image.subspan(at);
    if (std::memcmp(record.data(), kRecordSignature, sizeof kRecordSignature) != 0) break;
    const size_t size = LoadUnaligned<uint16_t>(record.data() + 4);
    if (size < kRecordHeader + 2 + kExtendedHeader || size > record.size()) break;
    const size_t guid_at = image.size() - 16 * (size_t{record[10]} + 1);
    std::u16string record_name;
    size_t data_at = kRecordHeader;
    for (; data_at + 1 < size; data_at += 2) {
      const char16_t c = LoadUnaligned<char16_t>(record.data() + data_at);
      if (c == 0) break;
      record_name += c;
    }
    data_at += 2;
    if (data_at + kExtendedHeader <= size && guid_at < image.size() && record_name == name &&
        std::memcmp(image.data() + guid_at, &guid, sizeof guid) == 0) {
      return Bytes(record.begin() + static_cast<ptrdiff_t>(data_at),
                   record.begin() + static_cast<ptrdiff_t>(size - kExtendedHeader));
    }
    at += size;
  }
  return std::nullopt;
}

Status SeedFanSettings() {
  constexpr uint32_t kStored = efi::kVariableNonVolatile | kAttributes;
  Status result = Status::kSuccess;
  for (const std::u16string_view name : {std::u16string_view(u"Breeze"), std::u16string_view(u"BreezeConfig")}) {
    if (ReadVariable(name, efi::kSetupVariableGuid)) continue;
    const std::optional<Bytes> defaults = StandardDefaultOf(name, efi::kSetupVariableGuid);
    if (!defaults) continue;
    if (const Status written = WriteVariable(name, efi::kSetupVariableGuid, kStored, ByteView(*defaults));
        IsError(written))
      result = written;
  }
  return result;
}

Status PublishDefaultsImages() {
  const Status standard =
      WriteVariable(u"StdDefaults", kDefaultsImageGuid, kAttributes, ByteView(kStandardDefaultsImage));
  const Status manufacturing =
      WriteVariable(u"MfgDefaults", kDefaultsImageGuid, kAttributes, ByteView(kManufacturingDefaultsImage));
  return IsError(standard) ? standard : manufacturing;
}

}  // namespace kova::board
