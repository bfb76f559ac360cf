#pragma once
// Decodes each image once and hands the same bitmap to every view that shows it. Images come by id from the board's
// image provider, by file GUID from the firmware volumes, by "file://" name from any volume, or as raw pixels. A
// request that cannot be served gives the placeholder ("file://invalid.png"), or no image when there is none.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/bytes.h"
#include "platform/efi/base.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

// The toolkit's image package: pointer images, animation frames and page images by id.
inline constexpr efi::Guid kToolkitImagePackage = {
    0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
inline constexpr uint16_t kArrowPointerImage = 2560;
inline constexpr uint16_t kHandPointerImage = 2561;

class CImageCache {
 public:
  static constexpr size_t kMaxPathLength = 255;

  SharedImage GetImageByPath(std::string_view path);
  // A nonzero id names an image of a package (the first image decoded for an id serves every package); id 0 means
  // that the GUID names a firmware-volume file.
  SharedImage GetImageById(const efi::Guid& package, uint16_t id);
  // Raw 32-bit pixels of width x height under a 16-byte name; replaces what the name held. A buffer too small for
  // the size gives a transparent image.
  SharedImage GetImageFromBuffer(ByteView pixels, int32_t width, int32_t height, const efi::Guid& name);
  SharedImage GetInvalidImage();

 private:
  struct GuidLess {
    bool operator()(const efi::Guid& a, const efi::Guid& b) const;
  };

  std::unordered_map<std::string, SharedImage> paths_;
  std::unordered_map<uint32_t, SharedImage> ids_;
  std::map<efi::Guid, SharedImage, GuidLess> guids_;
  SharedImage invalid_;
  bool invalid_tried_ = false;
};

CImageCache& GetImageCache();

// Decoders of the three sources; empty when the source has nothing decodable.
SharedImage DecodeImageFile(std::string_view path);
SharedImage DecodeImageFromFvFile(const efi::Guid& file);
SharedImage DecodeImageFromPackage(const efi::Guid& package, uint16_t id);

}  // namespace kova::toolkit
