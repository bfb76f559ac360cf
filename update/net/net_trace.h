#pragma once
// The network client's trace: one ASCII line for each step, most ending in " = " and the status name. A line is
// formatted into a 2008-byte buffer; one that does not fit ends with "... DEBUG BUFFER OVERFLOW!!!\n". Passwords
// never reach it.

#include <cstdarg>
#include <string_view>

#include "common/status.h"

namespace kova::update {

inline constexpr size_t kTraceBufferSize = 2008;

using TraceSink = void (*)(std::string_view line);

// Where lines go; none by default. The transport points it at the firmware's status-code reporting.
void SetNetTraceSink(TraceSink sink);
// Points the sink at the firmware's status-code reporting, when it has one.
void StartFirmwareTrace();

void NetTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line ends with " = " and the name of the status.
void NetTraceStatus(Status status, const char* format, ...) __attribute__((format(printf, 2, 3)));

const char* StatusName(Status status);

}  // namespace kova::update
