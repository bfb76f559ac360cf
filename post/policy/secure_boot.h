#pragma once
// The secure-boot and TPM state that the setup pages show, which other drivers own: after defaults are loaded and
// after a discard, each secure-boot key variable is examined into "SecureVarPresent" and the mode variables are
// copied into the browser's data; after defaults are loaded, the TPM summary goes into the setup data too. The
// check of EFI signature lists is here as well.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/efi/guids.h"

namespace kova::post {

inline constexpr efi::Guid kSecureVarPresentGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
inline constexpr efi::Guid kPcrBitmapGuid = {
    0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};

// What a key variable holds, as "SecureVarPresent" records it.
enum class KeyState : uint8_t {
  kAbsent = 0,
  kPresent = 1,
  kDefault = 2,           // exactly its default image
  kDefaultAndMore = 3,    // its default image followed by more lists
  kKnownCertificate = 4,  // a list whose first certificate is one of the two the board ships with
};

// The order of "SecureVarPresent": dbx, dbt, dbr, db, KEK, PK.
inline constexpr size_t kKeyVariableCount = 6;
using KeyStates = std::array<KeyState, kKeyVariableCount>;

// The SHA-256 digests of the two certificates that the reference board's key images carry.
inline constexpr size_t kKnownDigestCount = 2;
extern const std::array<std::array<uint8_t, 32>, kKnownDigestCount> kKnownCertificateDigests;

// The states of the key variables as stored now; the first invalid variable's error ends it.
Status ExamineSecureBootKeys(KeyStates& states);

// The position of a variable in the engine's variable list, by name and GUID; nothing before the tables exist.
std::optional<uint32_t> ListedVariableIndex(std::u16string_view name, const efi::Guid& guid);

// Handlers of the defaults-loaded and discarded hooks.
void CheckSecureBootKeyVariables();
void UpdateTpmSetupData();
// Copies "SecureVarPresent" and the mode variables into the browser's data.
void RefreshSecureBootVariables();

}  // namespace kova::post
