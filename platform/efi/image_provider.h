#pragma once
// The board's image and package provider: encoded images (PNG, BMP, JPEG) by package GUID and image id, and the
// frames of animations. The data stays the provider's while its package is open.

#include <cstddef>

#include "platform/efi/base.h"

namespace kova::efi {

struct ImageProviderProtocol {
  static constexpr Guid kGuid = {0xDE97C321, 0x8C29, 0x4AA7, {0x85, 0x43, 0x18, 0xF4, 0xC3, 0x94, 0x9A, 0x18}};

  using Unused = Status(EFIAPI*)(ImageProviderProtocol* self);

  Unused reserved[16];
  // Loads a package, so that its images stay at hand until it is closed.
  Status(EFIAPI* open_package)(ImageProviderProtocol* self, const Guid* package);
  Status(EFIAPI* get_image)(ImageProviderProtocol* self, const Guid* package, uint16_t image_id, const void** data,
                            uint64_t* size);
  Status(EFIAPI* close_package)(ImageProviderProtocol* self, const Guid* package);
  // One frame of an animation. Its frames are images under consecutive ids, so frame n of the animation that starts
  // at id a is asked for as image a + n with frame_index n.
  Status(EFIAPI* get_frame)(ImageProviderProtocol* self, const Guid* package, uint16_t image_id, uint32_t frame_count,
                            uint32_t frame_index, const void** data, uint64_t* size);
};
static_assert(offsetof(ImageProviderProtocol, open_package) == 0x80 &&
              offsetof(ImageProviderProtocol, get_image) == 0x88 &&
              offsetof(ImageProviderProtocol, close_package) == 0x90 &&
              offsetof(ImageProviderProtocol, get_frame) == 0x98);

}  // namespace kova::efi
