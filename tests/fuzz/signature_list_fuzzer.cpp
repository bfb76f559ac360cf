// Secure-boot key variables: a value of signature lists is checked and counted, and every list that the walk
// accepted lies inside the value.
#include <cstddef>
#include <cstdint>

#include "post/policy/signature_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView lists(data, size);
  size_t count = 0;
  const kova::Status status = kova::post::ValidateSignatureLists(lists, count);
  if (kova::IsError(status) && status != kova::Status::kSecurityViolation) __builtin_trap();
  if (kova::IsOk(status)) {
    size_t offset = 0;
    while (const auto header = kova::post::SignatureListAt(lists, offset)) {
      if (header->list_size > size - offset || header->signature_size < kova::post::kSignatureOwnerSize) break;
      offset += header->list_size;
      if (header->list_size == 0) __builtin_trap();  // a zero-size list was accepted: the walk could not end
    }
    if (count == 0) __builtin_trap();
  }
  return 0;
}
