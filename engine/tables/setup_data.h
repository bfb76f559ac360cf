#pragma once
// The setup-data blob: compiled at firmware build time from the board's forms and stored as a GUID-named section
// in the driver's own firmware file, beside the image.

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::engine {

// The GUID at the start of the section that holds the blob.
inline constexpr efi::Guid kSetupDataGuid = {
    0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

// Finds the blob among the type-0x18 sections of the image's firmware file, skipping those that other tools put
// there. The section stays loaded for the life of the driver. EFI_NOT_FOUND when no section carries it.
Status LoadSetupData(efi::Handle image);

// The blob, after its identifying GUID; empty before it is loaded.
ByteView GetSetupDataBlob();

// Gives the section back, for a driver that does not stay.
void ReleaseSetupData();

// Reads the loaded blob into the engine tables; EFI_VOLUME_CORRUPTED when it is malformed.
Status ParseSetupDataHeader();

}  // namespace kova::engine
