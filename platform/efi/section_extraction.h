#pragma once
// The platform's extraction of GUID-defined sections: one instance for each section GUID, installed under that GUID.

#include "platform/efi/base.h"

namespace kova::efi {

// Bits of the authentication status that an extraction reports.
inline constexpr uint32_t kAuthStatusPlatformOverride = 0x01;
inline constexpr uint32_t kAuthStatusImageSigned = 0x02;
inline constexpr uint32_t kAuthStatusNotTested = 0x04;
inline constexpr uint32_t kAuthStatusTestFailed = 0x08;

struct GuidedSectionExtractionProtocol {
  // With *output null on entry, the contents come in pool memory that the caller frees.
  Status(EFIAPI* extract_section)(GuidedSectionExtractionProtocol* self, const void* input_section, void** output,
                                  uint64_t* output_size, uint32_t* authentication_status);
  Status(EFIAPI* get_info)(GuidedSectionExtractionProtocol* self, const void* input_section, uint32_t* output_size,
                           uint32_t* scratch_size, uint16_t* section_attribute);
};
static_assert(sizeof(GuidedSectionExtractionProtocol) == 16);

// A GUID-defined section's header: the common four bytes, the GUID, where its data starts and its attributes.
inline constexpr size_t kGuidDefinedDataOffsetField = 20;

}  // namespace kova::efi
