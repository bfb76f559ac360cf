#pragma once
// The platform's version provider: the running firmware's version as the numbers of a fixed-place text, from which
// the setup driver fills its version line and the sign-on line. A board without one leaves the driver to its
// built-in numbers.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::board {

// Record 18 is the version text "M.mm.BBBB.YYYY": the major digit, two minor digits, the four digits of the build
// and those of the year, each field read digit by digit as hexadecimal (so that "2026" prints as 2026 with %x).
inline constexpr uint32_t kVersionRecordNumber = 18;
inline constexpr size_t kVersionRecordLength = 14;

struct VersionProviderProtocol {
  static constexpr efi::Guid kGuid = {0x17843A87, 0x5EC9, 0x4AD4, {0xBE, 0x5E, 0xE9, 0xEE, 0xEA, 0x70, 0x65, 0x25}};
  // `size` holds the buffer's room and receives the record's length.
  Status(EFIAPI* read_record)(uint32_t record, void* data, uint64_t* size);
};

}  // namespace kova::board
