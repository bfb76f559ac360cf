#include "update/net/net_trace.h"

#include <cstdio>
#include <cstring>

namespace kova::update {
namespace {

TraceSink Sink = nullptr;

constexpr char kOverflow[] = "... DEBUG BUFFER OVERFLOW!!!\n";

void Emit(const char* format, va_list arguments, const char* ending) {
  if (Sink == nullptr) return;
  char line[kTraceBufferSize];
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): each caller starts the list before it calls
  const int written = vsnprintf(line, sizeof(line), format, arguments);
  size_t length = written < 0 ? 0 : static_cast<size_t>(written);
  bool overflow = length >= sizeof(line);
  if (!overflow && ending != nullptr) {
    const size_t extra = std::strlen(ending);
    if (length + extra >= sizeof(line)) {
      overflow = true;
    } else {
      std::memcpy(line + length, ending, extra + 1);
      length += extra;
    }
  }
  if (overflow) {
    length = sizeof(line) - 1;
    std::memcpy(line + length - (sizeof(kOverflow) - 1), kOverflow, sizeof(kOverflow));
  }
  Sink(std::string_view(line, length));
}

}  // namespace

void SetNetTraceSink(TraceSink sink) { Sink = sink; }

void NetTrace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, nullptr);
  va_end(arguments);
}

void NetTraceStatus(Status status, const char* format, ...) {
  char ending[64];
  std::snprintf(ending, sizeof(ending), " = %s\n", StatusName(status));
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, ending);
  va_end(arguments);
}

const char* StatusName(Status status) {
  switch (status) {
    case Status::kSuccess:
      return "Success";
    case Status::kWarnUnknownGlyph:
      return "Warning Unknown Glyph";
    case Status::kWarnDeleteFailure:
      return "Warning Delete Failure";
    case Status::kWarnWriteFailure:
      return "Warning Write Failure";
    case Status::kWarnBufferTooSmall:
      return "Warning Buffer Too Small";
    case Status::kWarnStaleData:
      return "Warning Stale Data";
    case Status::kLoadError:
      return "Load Error";
    case Status::kInvalidParameter:
      return "Invalid Parameter";
    case Status::kUnsupported:
      return "Unsupported";
    case Status::kBadBufferSize:
      return "Bad Buffer Size";
    case Status::kBufferTooSmall:
      return "Buffer Too Small";
    case Status::kNotReady:
      return "Not Ready";
    case Status::kDeviceError:
      return "Device Error";
    case Status::kWriteProtected:
      return "Write Protected";
    case Status::kOutOfResources:
      return "Out of Resources";
    case Status::kVolumeCorrupted:
      return "Volume Corrupt";
    case Status::kVolumeFull:
      return "Volume Full";
    case Status::kNoMedia:
      return "No Media";
    case Status::kMediaChanged:
      return "Media changed";
    case Status::kNotFound:
      return "Not Found";
    case Status::kAccessDenied:
      return "Access Denied";
    case Status::kNoResponse:
      return "No Response";
    case Status::kNoMapping:
      return "No mapping";
    case Status::kTimeout:
      return "Time out";
    case Status::kNotStarted:
      return "Not started";
    case Status::kAlreadyStarted:
      return "Already started";
    case Status::kAborted:
      return "Aborted";
    case Status::kIcmpError:
      return "ICMP Error";
    case Status::kTftpError:
      return "TFTP Error";
    case Status::kProtocolError:
      return "Protocol Error";
    case Status::kIncompatibleVersion:
      return "Incompatible Version";
    case Status::kSecurityViolation:
      return "Security Violation";
    case Status::kCrcError:
      return "CRC Error";
    case Status::kEndOfMedia:
      return "End of Media";
    case Status::kEndOfFile:
      return "End of File";
    case Status::kInvalidLanguage:
      return "Invalid Language";
    case Status::kCompromisedData:
      return "Compromised Data";
    case Status::kIpAddressConflict:
      return "IP Address Conflict";
    case Status::kHttpError:
      return "HTTP Error";
    case Status::kConnectionFin:
      return "Connection FIN";
    case Status::kConnectionReset:
      return "Connection Reset";
    case Status::kConnectionRefused:
      return "Connection Refused";
    default:
      return "Unknown Status";
  }
}

}  // namespace kova::update
