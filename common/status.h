#pragma once
// The result of an operation, with the values of the firmware's status codes, so that a Status crosses a protocol
// boundary unchanged.

#include <cstdint>

namespace kova {

inline constexpr uint64_t kErrorBit = 1ull << 63;

enum class Status : uint64_t {
  kSuccess = 0,

  kWarnUnknownGlyph = 1,
  kWarnDeleteFailure = 2,
  kWarnWriteFailure = 3,
  kWarnBufferTooSmall = 4,
  kWarnStaleData = 5,

  kLoadError = kErrorBit | 1,
  kInvalidParameter = kErrorBit | 2,
  kUnsupported = kErrorBit | 3,
  kBadBufferSize = kErrorBit | 4,
  kBufferTooSmall = kErrorBit | 5,
  kNotReady = kErrorBit | 6,
  kDeviceError = kErrorBit | 7,
  kWriteProtected = kErrorBit | 8,
  kOutOfResources = kErrorBit | 9,
  kVolumeCorrupted = kErrorBit | 10,
  kVolumeFull = kErrorBit | 11,
  kNoMedia = kErrorBit | 12,
  kMediaChanged = kErrorBit | 13,
  kNotFound = kErrorBit | 14,
  kAccessDenied = kErrorBit | 15,
  kNoResponse = kErrorBit | 16,
  kNoMapping = kErrorBit | 17,
  kTimeout = kErrorBit | 18,
  kNotStarted = kErrorBit | 19,
  kAlreadyStarted = kErrorBit | 20,
  kAborted = kErrorBit | 21,
  kIcmpError = kErrorBit | 22,
  kTftpError = kErrorBit | 23,
  kProtocolError = kErrorBit | 24,
  kIncompatibleVersion = kErrorBit | 25,
  kSecurityViolation = kErrorBit | 26,
  kCrcError = kErrorBit | 27,
  kEndOfMedia = kErrorBit | 28,
  kEndOfFile = kErrorBit | 31,
  kInvalidLanguage = kErrorBit | 32,
  kCompromisedData = kErrorBit | 33,
  kIpAddressConflict = kErrorBit | 34,
  kHttpError = kErrorBit | 35,
  // Network stacks report a closed connection with these.
  kConnectionFin = kErrorBit | 104,
  kConnectionReset = kErrorBit | 105,
  kConnectionRefused = kErrorBit | 106,
};

constexpr bool IsError(Status status) { return (static_cast<uint64_t>(status) & kErrorBit) != 0; }
constexpr bool IsOk(Status status) { return !IsError(status); }
constexpr uint64_t ToRaw(Status status) { return static_cast<uint64_t>(status); }

// Returns from the enclosing function when the expression gives an error status.
#define KOVA_TRY(expression)                                                                                  \
  do {                                                                                                        \
    if (const ::kova::Status kova_status_ = (expression); ::kova::IsError(kova_status_)) return kova_status_; \
  } while (false)

}  // namespace kova
