#pragma once
// Builds variable-store images in the firmware's record format for tests, with the faults a test asks for.

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::test {

struct VrecRecord {
  std::u16string name;
  efi::Guid guid{};
  Bytes data;
  bool ascii_name = false;
  bool inline_guid = false;
  bool data_only = false;  // an update in a chain
  bool valid = true;       // the record-valid attribute
  bool checksum = true;    // an extended header with a checksum
  bool bad_checksum = false;
  std::optional<size_t> link;  // the record (by position in the list) that replaces this one's data
};

Bytes BuildVrecImage(const std::vector<VrecRecord>& records);

}  // namespace kova::test
