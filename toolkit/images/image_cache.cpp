#include "toolkit/images/image_cache.h"

#include <cstring>
#include <memory>

#include "platform/efi/firmware_volume.h"
#include "platform/efi/image_provider.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "toolkit/core/ref.h"
#include "toolkit/files/file_stream.h"
#include "toolkit/images/image_decoder.h"

namespace kova::toolkit {
namespace {

constinit Singleton<CImageCache> Cache;
constexpr std::string_view kInvalidImagePath = "file://invalid.png";
constexpr uint8_t kRawSection = 0x19;

SharedImage Share(std::optional<SkBitmap> bitmap) {
  if (!bitmap) return nullptr;
  return std::make_shared<const SkBitmap>(std::move(*bitmap));
}

// The two 28-frame animations of the setup live under these ids, one frame each.
struct AnimationRange {
  uint16_t first;
  uint16_t last;
};
constexpr AnimationRange kAnimations[] = {{2385, 2414}, {2415, 2444}};
constexpr uint32_t kAnimationFrames = 28;

}  // namespace

// The images come from the firmware's files, volumes and packages: a cache filled under other firmware tables starts
// over. Whoever still holds an image keeps it.
CImageCache& GetImageCache() {
  static uint64_t filled_under = 0;
  CImageCache& cache = Cache.Get();
  if (filled_under != FirmwareGeneration()) {
    cache = CImageCache();
    filled_under = FirmwareGeneration();
  }
  return cache;
}

bool CImageCache::GuidLess::operator()(const efi::Guid& a, const efi::Guid& b) const {
  return std::memcmp(&a, &b, sizeof(efi::Guid)) < 0;
}

SharedImage CImageCache::GetInvalidImage() {
  if (!invalid_tried_) {
    invalid_tried_ = true;
    invalid_ = DecodeImageFile(kInvalidImagePath);
  }
  return invalid_;
}

SharedImage CImageCache::GetImageByPath(std::string_view path) {
  if (path.size() > kMaxPathLength) return GetInvalidImage();
  const std::string key(path);
  if (const auto it = paths_.find(key); it != paths_.end()) return it->second;
  SharedImage image = DecodeImageFile(path);
  if (!image) return GetInvalidImage();
  paths_.emplace(key, image);
  return image;
}

SharedImage CImageCache::GetImageById(const efi::Guid& package, uint16_t id) {
  if (id != 0) {
    if (const auto it = ids_.find(id); it != ids_.end()) return it->second;
    SharedImage image = DecodeImageFromPackage(package, id);
    if (!image) return GetInvalidImage();
    ids_.emplace(id, image);
    return image;
  }
  if (const auto it = guids_.find(package); it != guids_.end()) return it->second;
  SharedImage image = DecodeImageFromFvFile(package);
  if (!image) return GetInvalidImage();
  guids_.emplace(package, image);
  return image;
}

SharedImage CImageCache::GetImageFromBuffer(ByteView pixels, int32_t width, int32_t height, const efi::Guid& name) {
  if (pixels.empty() || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return GetInvalidImage();
  }
  SkBitmap bitmap;
  if (!bitmap.tryAllocPixels(SkImageInfo::MakeN32Premul(width, height))) return GetInvalidImage();
  bitmap.eraseColor(SK_ColorTRANSPARENT);
  const size_t row = bitmap.rowBytes();
  if (pixels.size() >= row * static_cast<size_t>(height)) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(bitmap.getPixels()) + row * y, pixels.data() + row * y, row);
    }
  }
  // Views that still show the old image keep it until they let it go.
  SharedImage image = std::make_shared<const SkBitmap>(std::move(bitmap));
  guids_[name] = image;
  return image;
}

SharedImage DecodeImageFile(std::string_view path) {
  const std::optional<Bytes> data = ReadWholeFile(path);
  if (!data) return nullptr;
  return Share(DecodeImage(*data));
}

SharedImage DecodeImageFromFvFile(const efi::Guid& file) {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return nullptr;
  for (const efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
    if (volume == nullptr) continue;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint32_t authentication = 0;
    if (IsError(volume->read_section(volume, &file, kRawSection, 0, &buffer, &size, &authentication))) continue;
    SharedImage image =
        buffer != nullptr && size != 0 ? Share(DecodeImage(AsBytes(buffer, static_cast<size_t>(size)))) : nullptr;
    if (buffer != nullptr) boot->free_pool(buffer);
    return image;
  }
  return nullptr;
}

SharedImage DecodeImageFromPackage(const efi::Guid& package, uint16_t id) {
  auto* provider = LocateProtocol<efi::ImageProviderProtocol>();
  if (provider == nullptr) return nullptr;
  const void* data = nullptr;
  uint64_t size = 0;
  Status status = Status::kNotFound;
  bool framed = false;
  for (const AnimationRange& range : kAnimations) {
    if (id >= range.first && id <= range.last) {
      status = provider->get_frame(provider, &package, id, kAnimationFrames, id - range.first, &data, &size);
      framed = true;
    }
  }
  if (!framed) status = provider->get_image(provider, &package, id, &data, &size);
  if (IsError(status) || data == nullptr || size == 0) return nullptr;
  return Share(DecodeImage(AsBytes(data, static_cast<size_t>(size))));
}

}  // namespace kova::toolkit
