#pragma once
// Starting the flash driver that a new firmware image carries, and asking it to validate and program that image.
// The updater never programs flash itself. The order is fixed: `LoadFlashDriverFromImage`, then the flash-protocol
// lookup, `ValidateBiosImage`, and `FlashBiosImage`.

#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/flash_update.h"

namespace kova::update {

// Where the image came from: a download must find the firmware's own flash service, which vouches for it.
enum class ImageSource { kStorage, kDownload };

// Starts the image's own flash driver in place of the running one. Refused before any of the image's code runs:
// an image that claims more bytes than it has, one without a flash driver (kNotFound and the walker's errors), and
// one that the running flash service refuses (kSecurityViolation; a download also when there is no such service).
// When the new driver cannot start, or starts without installing its protocol, the running service is put back.
Status LoadFlashDriverFromImage(ByteView file, ImageSource source = ImageSource::kStorage);

// The lookup's status when the flash service accepts the image, the lookup's failure as it is, and kUnsupported when
// the service refuses the image.
Status ValidateBiosImage(const void* file, Status lookup, efi::FlashUpdateProtocol* protocol);

// What the flash service says of the image it validated last.
struct SelectedBiosInfo {
  std::string model;
  std::string version;  // the two parts one after the other
  std::string date;
};
std::optional<SelectedBiosInfo> ReadSelectedBiosInfo();

// What the page shows while the service programs.
class FlashProgress {
 public:
  virtual ~FlashProgress() = default;
  virtual void ShowProcessing() = 0;
  // `done` of `total` units of the service's work.
  virtual void Progress(uint32_t done, uint32_t total) = 0;
};

inline constexpr size_t kFlashErrorTextCharacters = 255;

// Programs the image through the most recently started flash service, with the console input locked. On failure
// `error_text` holds at most 255 characters: "Updating failed!" without a service, else the service's own text.
Status FlashBiosImage(const void* file, std::u16string& error_text, FlashProgress& progress);

}  // namespace kova::update
