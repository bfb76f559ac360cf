#include "board/hash_service.h"

#include <bearssl_hash.h>

#include "platform/board/hash_service.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

Status EFIAPI Hash(HashServiceProtocol*, const efi::Guid* algorithm, uint64_t element_count,
                   const HashDataElement* elements, uint8_t* digest) {
  if (algorithm == nullptr || digest == nullptr || (element_count != 0 && elements == nullptr)) {
    return Status::kInvalidParameter;
  }
  if (*algorithm != kHashAlgorithmSha256) return Status::kUnsupported;
  br_sha256_context context;
  br_sha256_init(&context);
  for (uint64_t i = 0; i < element_count; ++i) {
    if (elements[i].data == nullptr && elements[i].size != 0) return Status::kInvalidParameter;
    br_sha256_update(&context, elements[i].data, elements[i].size);
  }
  br_sha256_out(&context, digest);
  return Status::kSuccess;
}

HashServiceProtocol hash_service{Hash};
efi::Handle hash_handle = nullptr;

TpmInformation tpm_summary{};
efi::Handle tpm_handle = nullptr;

}  // namespace

Status InstallHashService() {
  if (hash_handle != nullptr) return Status::kAlreadyStarted;
  return InstallProtocol(&hash_handle, &hash_service);
}

void RemoveHashService() {
  if (hash_handle != nullptr) UninstallProtocol(hash_handle, &hash_service);
  hash_handle = nullptr;
}

Status InstallTpmInformation(const TpmInformation* summary) {
  if (tpm_handle != nullptr) return Status::kAlreadyStarted;
  tpm_summary = summary != nullptr ? *summary : TpmInformation{};
  return InstallProtocol(&tpm_handle, &tpm_summary);
}

void RemoveTpmInformation() {
  if (tpm_handle != nullptr) UninstallProtocol(tpm_handle, &tpm_summary);
  tpm_handle = nullptr;
}

}  // namespace kova::board
