#include "tests/engine/vrec_image.h"

#include <algorithm>

namespace kova::test {
namespace {

constexpr uint8_t kValid = 0x80, kExtended = 0x10, kDataOnly = 0x08, kInlineGuid = 0x04, kAscii = 0x02;
constexpr size_t kExtendedSize = 4;  // attributes, a byte that balances the checksum, the size

size_t NameBytes(const VrecRecord& r) { return r.data_only ? 0 : (r.name.size() + 1) * (r.ascii_name ? 1 : 2); }

size_t RecordSize(const VrecRecord& r) {
  const size_t header = r.data_only ? 10 : (r.inline_guid ? 26 : 11);
  return header + NameBytes(r) + r.data.size() + (r.checksum ? kExtendedSize : 0);
}

}  // namespace

Bytes BuildVrecImage(const std::vector<VrecRecord>& records) {
  std::vector<efi::Guid> guids;
  std::vector<size_t> offsets;
  size_t total = 0;
  for (const VrecRecord& r : records) {
    offsets.push_back(total);
    total += RecordSize(r);
    if (!r.data_only && !r.inline_guid && std::find(guids.begin(), guids.end(), r.guid) == guids.end()) {
      guids.push_back(r.guid);
    }
  }
  Bytes image;
  for (size_t i = 0; i < records.size(); ++i) {
    const VrecRecord& r = records[i];
    Bytes record;
    AppendBytes(record, uint32_t{0x43455256});
    AppendBytes(record, static_cast<uint16_t>(RecordSize(r)));
    const uint32_t link = r.link ? static_cast<uint32_t>(offsets[*r.link] - offsets[i]) : 0xFFFFFF;
    record.push_back(link & 0xFF);
    record.push_back(link >> 8 & 0xFF);
    record.push_back(link >> 16 & 0xFF);
    record.push_back((r.valid ? kValid : 0) | (r.checksum ? kExtended : 0) | (r.data_only ? kDataOnly : 0) |
                     (r.inline_guid ? kInlineGuid : 0) | (r.ascii_name ? kAscii : 0));
    if (!r.data_only) {
      if (r.inline_guid) {
        AppendBytes(record, r.guid);
      } else {
        record.push_back(static_cast<uint8_t>(std::find(guids.begin(), guids.end(), r.guid) - guids.begin()));
      }
      for (const char16_t c : r.name) {
        if (r.ascii_name) {
          record.push_back(static_cast<uint8_t>(c));
        } else {
          AppendBytes(record, c);
        }
      }
      record.insert(record.end(), r.ascii_name ? 1 : 2, 0);
    }
    AppendBytes(record, ByteView(r.data));
    if (r.checksum) {
      record.push_back(0x01);
      record.push_back(0);
      AppendBytes(record, static_cast<uint16_t>(kExtendedSize));
      uint8_t sum = record[4] + record[5] + record[9];
      for (size_t b = 10; b < record.size(); ++b) sum += record[b];
      record[record.size() - 3] = static_cast<uint8_t>(-sum + (r.bad_checksum ? 1 : 0));
    }
    AppendBytes(image, ByteView(record));
  }
  for (auto guid = guids.rbegin(); guid != guids.rend(); ++guid) AppendBytes(image, *guid);
  return image;
}

}  // namespace kova::test
