#pragma once
// The board's flash service (`FlashUpdateProtocol`): it accepts only capsules of this board's model signed with the
// board's key, and programs their volume into the flash chip, from which the board starts next time. It is
// resident in the board, and every firmware image carries it too, as the driver that the updater starts from the
// new image. An image is only as authenticated as this service makes it.

#include "common/bytes.h"
#include "common/status.h"

namespace kova::board {

// The resident service, which reports the running firmware's identity from its volume; with it the CRC32
// extraction of GUID-defined sections, when the platform has none.
Status InstallFlashUpdate(ByteView running_volume);

// The service as the flash driver inside an image installs it: it knows no identity until it validates.
Status InstallFlashUpdateService();

}  // namespace kova::board
