#include "post/policy/secure_boot.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/byte_reader.h"
#include "engine/hii/config_routing.h"
#include "engine/hii/route_state.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "platform/board/hash_service.h"
#include "platform/board/tpm_state.h"
#include "platform/efi/guids.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/policy/signature_lists.h"

namespace kova::post {

const std::array<std::array<uint8_t, 32>, kKnownDigestCount> kKnownCertificateDigests = {{
    {0x61, 0xB3, 0xCA, 0xB0, 0x37, 0x57, 0xCE, 0x94, 0xF3, 0x04, 0x63, 0x91, 0x18, 0xEE, 0x9E, 0xF0,
     0x9C, 0x42, 0x1F, 0x10, 0xC3, 0x0A, 0xA9, 0x42, 0x10, 0xF3, 0x92, 0x9C, 0xBC, 0x9F, 0xB3, 0xC9},
    {0xDE, 0x0B, 0xCF, 0xF3, 0xC5, 0xF2, 0x0E, 0x9F, 0xE5, 0x7D, 0xE5, 0x2F, 0x84, 0x87, 0xE1, 0x97,
     0x43, 0xDD, 0xD7, 0xC3, 0xF6, 0x73, 0xCD, 0xA7, 0xF7, 0xC0, 0x5C, 0x45, 0x3F, 0x67, 0x04, 0x59},
}};

namespace {

using efi::Guid;

constexpr size_t kMinCertificateListSize = 76;
constexpr uint32_t kBootTimeAttributes = efi::kVariableBootServiceAccess;

struct KeyVariable {
  std::u16string_view name;
  const Guid* guid;
  std::u16string_view default_name;
};
const KeyVariable kKeyVariables[kKeyVariableCount] = {
    {u"dbx", &efi::kImageSecurityDatabaseGuid, u"dbxDefault"},
    {u"dbt", &efi::kImageSecurityDatabaseGuid, u"dbtDefault"},
    {u"dbr", &efi::kImageSecurityDatabaseGuid, u"dbrDefault"},
    {u"db", &efi::kImageSecurityDatabaseGuid, u"dbDefault"},
    {u"KEK", &efi::kGlobalVariableGuid, u"KEKDefault"},
    {u"PK", &efi::kGlobalVariableGuid, u"PKDefault"},
};

// Whether a list start holds the whole default image; only a default that fits in the variable is compared.
std::optional<KeyState> CompareWithDefault(ByteView value, ByteView default_image) {
  if (default_image.empty() || default_image.size() > value.size()) return std::nullopt;
  size_t offset = 0;
  while (const auto header = SignatureListAt(value, offset)) {
    if (value.size() - offset >= default_image.size() &&
        std::equal(default_image.begin(), default_image.end(), value.begin() + static_cast<std::ptrdiff_t>(offset))) {
      return value.size() > default_image.size() ? KeyState::kDefaultAndMore : KeyState::kDefault;
    }
    if (header->list_size < kMinSignatureListSize || header->list_size > kMaxSignatureListSize) break;
    offset += header->list_size;
  }
  return std::nullopt;
}

// Whether a certificate list's first certificate is one of the known ones.
bool HoldsKnownCertificate(ByteView value) {
  auto* hash = LocateProtocol<board::HashServiceProtocol>();
  if (hash == nullptr) return false;
  size_t offset = 0;
  while (const auto header = SignatureListAt(value, offset)) {
    if (header->list_size < kMinCertificateListSize || header->list_size > kMaxSignatureListSize ||
        header->list_size > value.size() - offset) {
      break;
    }
    if (header->type == kCertX509 || header->type == kCertRsa2048) {
      // The first signature's data after its owner, all of it inside the list.
      const uint64_t first = uint64_t{kSignatureListHeaderSize} + header->header_size + kSignatureOwnerSize;
      if (header->signature_size > kSignatureOwnerSize &&
          first + header->signature_size - kSignatureOwnerSize <= header->list_size) {
        const board::HashDataElement element{value.data() + offset + first,
                                             header->signature_size - kSignatureOwnerSize};
        std::array<uint8_t, board::kSha256DigestSize> digest{};
        if (IsOk(hash->hash(hash, &board::kHashAlgorithmSha256, 1, &element, digest.data())) &&
            std::find(kKnownCertificateDigests.begin(), kKnownCertificateDigests.end(), digest) !=
                kKnownCertificateDigests.end()) {
          return true;
        }
      }
    }
    offset += header->list_size;
  }
  return false;
}

uint8_t ReadByteVariable(std::u16string_view name, const Guid& guid) {
  const auto value = ReadVariable(name, guid);
  return value && !value->data.empty() ? value->data[0] : 0;
}

}  // namespace

std::optional<uint32_t> ListedVariableIndex(std::u16string_view name, const efi::Guid& guid) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return std::nullopt;
  const auto variables = tables->variables();
  for (uint32_t i = 0; i < variables.size(); ++i) {
    if (variables[i].name == name && variables[i].vendor_guid == guid) return i;
  }
  return std::nullopt;
}

Status ExamineSecureBootKeys(KeyStates& states) {
  states.fill(KeyState::kAbsent);
  for (size_t i = 0; i < kKeyVariableCount; ++i) {
    const KeyVariable& key = kKeyVariables[i];
    const auto value = ReadVariable(key.name, *key.guid);
    if (!value) continue;
    states[i] = KeyState::kPresent;
    size_t signatures = 0;
    KOVA_TRY(ValidateSignatureLists(value->data, signatures));
    if (const auto defaults = ReadVariable(key.default_name, efi::kGlobalVariableGuid)) {
      if (const auto state = CompareWithDefault(value->data, defaults->data)) states[i] = *state;
    }
    if (HoldsKnownCertificate(value->data)) states[i] = KeyState::kKnownCertificate;
  }
  return Status::kSuccess;
}

void CheckSecureBootKeyVariables() {
  KeyStates states;
  // An invalid list leaves everything as it was.
  if (IsError(ExamineSecureBootKeys(states))) return;
  (void)WriteVariable(u"SecureVarPresent", kSecureVarPresentGuid, kBootTimeAttributes, BytesOf(states));
  RefreshSecureBootVariables();
}

void RefreshSecureBootVariables() {
  // The browser takes these writes only while a driver callback runs.
  const engine::ScopedDriverCallback callback;
  KeyStates states{};
  if (const auto present = ReadVariable(u"SecureVarPresent", kSecureVarPresentGuid);
      present && present->data.size() == sizeof(states)) {
    std::memcpy(states.data(), present->data.data(), sizeof(states));
  }
  (void)engine::SetBrowserData(BytesOf(states), &kSecureVarPresentGuid, u"SecureVarPresent");
  for (const char16_t* name : {u"SetupMode", u"SecureBoot", u"VendorKeys", u"AuditMode", u"DeployedMode"}) {
    const uint8_t value = ReadByteVariable(name, efi::kGlobalVariableGuid);
    (void)engine::SetBrowserData(BytesOf(value), &efi::kGlobalVariableGuid, name);
  }
}

void UpdateTpmSetupData() {
  constexpr uint64_t kTpmInterface = 0xFED40000;
  constexpr size_t kTpmSelectionByte = 42;
  namespace vi = engine::variable_index;
  const auto setup_index = ListedVariableIndex(u"Setup", efi::kSetupVariableGuid);
  const auto setup = setup_index ? engine::ReadVariableCachedFirst(*setup_index) : std::nullopt;
  if (!setup || setup->size() <= kTpmSelectionByte) return;

  // One byte of the setup data for each of the five banks in the bitmap's first byte; each holds its bank's bit.
  constexpr uint8_t kPcrBanks = 5;
  constexpr uint8_t kFirstPcrBankByte = 28;
  const uint8_t pcr = ReadByteVariable(u"PCRBitmap", kPcrBitmapGuid) & ((1u << kPcrBanks) - 1);
  const uint8_t no_interface = (*setup)[kTpmSelectionByte] != 0 && GetHardware().Read8(kTpmInterface) == 0xFF;
  board::TpmInformation record{};
  if (const auto* info = LocateProtocol<board::TpmInformation>()) record = *info;

  const auto bank = [pcr](int n) { return static_cast<uint8_t>(pcr & (1u << n)); };

  const struct {
    uint8_t offset;
    uint8_t value;
  } writes[] = {
      {20, record.bytes[19]},
      {17, record.bytes[3]},
      {9, record.bytes[4]},
      {16, record.bytes[8]},
      {10, record.bytes[9]},
      {11, record.bytes[10]},
      {12, record.bytes[11]},
      {14, record.bytes[12]},
      {15, record.bytes[13]},
      {19, record.bytes[14]},
      {18, no_interface},
      {25, record.bytes[23]},
      {kFirstPcrBankByte, bank(0)},
      {kFirstPcrBankByte + 1, bank(1)},
      {kFirstPcrBankByte + 2, bank(2)},
      {kFirstPcrBankByte + 3, bank(3)},
      {kFirstPcrBankByte + 4, bank(4)},
  };
  for (const auto& w : writes) (void)engine::CacheSetBytes(vi::kSetup, w.offset, BytesOf(w.value));
}

}  // namespace kova::post
