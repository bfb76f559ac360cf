#pragma once
// The defaults copies: a manufacturing and a standard image of every listed variable, built from the current
// values, the control defaults of the setup data and, above both, the firmware build's defaults images in the
// variables "StdDefaults" and "MfgDefaults". The standard copy's boot, driver and legacy orders come from
// "DefaultBootOrder", "DefaultDriverOrder" and "DefaultLegacyDevOrder".

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "common/status.h"
#include "engine/store/variable_cache.h"
#include "engine/store/vrec_store.h"

namespace kova::engine {

inline constexpr efi::Guid kDefaultsImageGuid = {
    0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
inline constexpr efi::Guid kDefaultBootOrderGuid = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
inline constexpr efi::Guid kDefaultDriverOrderGuid = {
    0xDE788BED, 0xB6E2, 0x4290, {0xBD, 0xC8, 0x2A, 0xBB, 0x65, 0xD6, 0x21, 0x78}};
inline constexpr efi::Guid kDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
inline constexpr char16_t kStandardDefaultsName[] = u"StdDefaults";
inline constexpr char16_t kManufacturingDefaultsName[] = u"MfgDefaults";

// Both copies, the kept language and the default orders; raises the defaults-ready hook.
Status LoadDefaultsCopies();
// Both copies from the current values, the control defaults and the defaults images.
Status LoadDefaultsFromStore();
// Overlays one entry from a defaults image; the password fields of variable 5 never come from an image.
void ApplyStoreDefault(uint32_t index, const VrecStore& store, Bytes& entry);
// A defaults copy from the stored values and the control defaults alone, for a build without defaults images: the
// manufacturing blocks with `kManufacturingBlocks`, else the standard ones. Variables written straight to NVRAM
// keep their stored values.
inline constexpr uint32_t kManufacturingBlocks = 0x20;
Result<CacheEntries> BuildDefaultsFromControlRecords(uint32_t flags);
// The default LegacyDevOrder reordered to the groups that exist now; empty when it does not fit them.
std::optional<Bytes> AlignDefaultLegacyDevOrder(ByteView defaults);

}  // namespace kova::engine
