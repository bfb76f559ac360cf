#include "common/status_name.h"

#include <array>
#include <cstdint>

namespace kova {
namespace {

constexpr uint64_t kBit61 = 1ull << 61;
constexpr uint64_t kBit62 = 1ull << 62;
constexpr uint64_t kClassBits = kErrorBit | kBit62 | kBit61;

constexpr std::array<std::string_view, 5> kWarnings = {"EFI_SUCCESS", "EFI_WARN_UNKNOWN_GLYPH",
                                                       "EFI_WARN_DELETE_FAILURE", "EFI_WARN_WRITE_FAILURE",
                                                       "EFI_WARN_BUFFER_TOO_SMALL"};

constexpr std::array<std::string_view, 2> kInterruptWarnings = {"EFI_WARN_INTERRUPT_SOURCE_PENDING",
                                                                "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"};

constexpr std::array<std::string_view, 31> kErrors = {
    "",
    "EFI_LOAD_ERROR",
    "EFI_INVALID_PARAMETER",
    "EFI_UNSUPPORTED",
    "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",
    "EFI_NOT_READY",
    "EFI_DEVICE_ERROR",
    "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",
    "EFI_VOLUME_CORRUPTED",
    "EFI_VOLUME_FULL",
    "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",
    "EFI_NOT_FOUND",
    "EFI_ACCESS_DENIED",
    "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",
    "EFI_TIMEOUT",
    "EFI_NOT_STARTED",
    "EFI_ALREADY_STARTED",
    "EFI_ABORTED",
    "EFI_ICMP_ERROR",
    "EFI_TFTP_ERROR",
    "EFI_PROTOCOL_ERROR",
    "EFI_INCOMPATIBLE_VERSION",
    "EFI_SECURITY_VIOLATION",
    "EFI_CRC_ERROR",
    "EFI_END_OF_MEDIA",
    "EFI_UNDEFINED_29",
    "EFI_UNDEFINED_30",
};

constexpr std::array<std::string_view, 3> kInterruptErrors = {"EFI_INTERRUPT_PENDING", "EFI_REQUEST_UNLOAD_IMAGE",
                                                              "EFI_NOT_AVAILABLE_YET"};

constexpr std::array<std::string_view, 3> kDatabaseErrors = {"", "EFI_DBE_EOF", "EFI_DBE_BOF"};

template <size_t N>
std::optional<std::string_view> Lookup(const std::array<std::string_view, N>& names, uint64_t index) {
  if (index >= N || names[index].empty()) return std::nullopt;
  return names[index];
}

}  // namespace

std::optional<std::string_view> StatusCodeName(Status status) {
  const uint64_t raw = ToRaw(status);
  const uint64_t index = raw & ~kClassBits;
  switch (raw & kClassBits) {
    case 0:
      return Lookup(kWarnings, index);
    case kBit61:
      return Lookup(kInterruptWarnings, index);
    case kErrorBit:
      return Lookup(kErrors, index);
    case kErrorBit | kBit61:
      return Lookup(kInterruptErrors, index);
    case kErrorBit | kBit62:
      return Lookup(kDatabaseErrors, index);
    default:
      return std::nullopt;
  }
}

}  // namespace kova
