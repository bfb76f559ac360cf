#pragma once
// The running firmware's version in every place that shows it. The board reads it once from the identity file of
// the volume that it starts (the one the flash chip holds, so an update changes it), and gives it to the platform's
// version provider, from which the driver fills its version line and the sign-on line, and to the Main form's
// "Firmware Version" and "Build Date" texts. The updater reads the same identity from the flash service.

#include <optional>
#include <string>

#include "board/flash_update_capsule.h"
#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// The version provider's record ("1.00.1229.2026") of an identity: its version "M.mm", the release date's month
// and day as the build, and the date's year. Empty for a version or a date of another shape.
std::optional<std::string> VersionRecordOf(const FirmwareIdentity& identity);

// Reads the identity of the running volume and installs the version provider; EFI_NOT_FOUND when the volume has
// no identity, EFI_UNSUPPORTED when its version does not fit the record (the driver then uses its own numbers).
Status InstallVersionProvider(ByteView running_volume);
void RemoveVersionProvider();

// Puts the running firmware's version and release date into the Main form's texts of the registered forms.
Status PublishFirmwareStrings(efi::HiiHandle package_list);

}  // namespace kova::board
