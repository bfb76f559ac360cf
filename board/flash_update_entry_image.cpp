// The flash driver that every firmware image carries: started from a new image, it installs the board's flash
// service for that image and stays.
#include "board/flash_update.h"
#include "board/log.h"
#include "platform/runtime/image.h"

namespace kova {

Status ImageEntry(efi::Handle, efi::SystemTable*) {
  board::Log("flash driver of a new image started");
  return board::InstallFlashUpdateService();
}

}  // namespace kova
