#include "board/defaults_images.h"

#include "kova/board_defaults.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr efi::Guid kDefaultsImageGuid = {0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
constexpr uint32_t kAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

}  // namespace

Status PublishDefaultsImages() {
  const Status standard =
      WriteVariable(u"StdDefaults", kDefaultsImageGuid, kAttributes, ByteView(kStandardDefaultsImage));
  const Status manufacturing =
      WriteVariable(u"MfgDefaults", kDefaultsImageGuid, kAttributes, ByteView(kManufacturingDefaultsImage));
  return IsError(standard) ? standard : manufacturing;
}

}  // namespace kova::board
