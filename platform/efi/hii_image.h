#pragma once
// Images of registered packages, and drawing them.

#include "platform/efi/hii_font.h"

namespace kova::efi {

inline constexpr uint32_t kImageTransparent = 0x00000001;

struct ImageInput {
  uint32_t flags;
  uint16_t width;
  uint16_t height;
  BltPixel* bitmap;
};
static_assert(sizeof(ImageInput) == 16);

using HiiDrawFlags = uint32_t;
inline constexpr HiiDrawFlags kHiiDrawFlagClip = 0x00000001;
inline constexpr HiiDrawFlags kHiiDrawFlagTransparent = 0x00000030;
inline constexpr HiiDrawFlags kHiiDrawFlagDefault = 0x00000000;
inline constexpr HiiDrawFlags kHiiDrawFlagForceTrans = 0x00000010;
inline constexpr HiiDrawFlags kHiiDrawFlagForceOpaque = 0x00000020;
inline constexpr HiiDrawFlags kHiiDrawFlagDirectToScreen = 0x00000080;

struct HiiImageProtocol {
  static constexpr Guid kGuid = {0x31A6406A, 0x6BDF, 0x4E46, {0xB2, 0xA2, 0xEB, 0xAA, 0x89, 0xC4, 0x09, 0x20}};

  Status(EFIAPI* new_image)(const HiiImageProtocol* self, HiiHandle package_list, ImageId* image_id,
                            const ImageInput* image);
  Status(EFIAPI* get_image)(const HiiImageProtocol* self, HiiHandle package_list, ImageId image_id, ImageInput* image);
  Status(EFIAPI* set_image)(const HiiImageProtocol* self, HiiHandle package_list, ImageId image_id,
                            const ImageInput* image);
  Status(EFIAPI* draw_image)(const HiiImageProtocol* self, HiiDrawFlags flags, const ImageInput* image,
                             ImageOutput** blt, uint64_t blt_x, uint64_t blt_y);
  Status(EFIAPI* draw_image_id)(const HiiImageProtocol* self, HiiDrawFlags flags, HiiHandle package_list,
                                ImageId image_id, ImageOutput** blt, uint64_t blt_x, uint64_t blt_y);
};
static_assert(sizeof(HiiImageProtocol) == 40);

}  // namespace kova::efi
