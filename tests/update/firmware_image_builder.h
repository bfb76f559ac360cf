#pragma once
// Firmware images made in the tests: sections, files, volumes and the capsule header, byte for byte as the build's
// tools write them.

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"
#include "update/format/image_walker.h"

namespace kova::update::test {

// A GUID-defined section of this GUID opens as its data; the walker's tests know no other.
inline constexpr efi::Guid kPlainGuidedSection = {
    0x3B4C1E20, 0x55AA, 0x4F0B, {0x9C, 0x21, 0x7E, 0x10, 0x44, 0x8D, 0x02, 0x61}};
inline constexpr efi::Guid kOtherFile = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

inline void Pad(Bytes& bytes, size_t to, uint8_t fill = 0) {
  while (bytes.size() % to != 0) bytes.push_back(fill);
}

inline Bytes Section(uint8_t type, ByteView data) {
  const size_t size = 4 + data.size();
  Bytes out = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16), type};
  AppendBytes(out, ByteView(data));
  return out;
}

inline Bytes Sections(std::initializer_list<Bytes> sections) {
  Bytes out;
  for (const Bytes& s : sections) {
    Pad(out, 4);
    AppendBytes(out, ByteView(s));
  }
  return out;
}

inline Bytes Pe32(std::string_view text = "MZ-flash-driver") {
  return Section(efi::section::kPe32, AsBytes(text.data(), text.size()));
}

inline Bytes GuidDefined(const efi::Guid& guid, ByteView contents) {
  Bytes data;
  AppendBytes(data, guid);
  AppendBytes(data, uint16_t{24});  // the data starts behind the 24-byte header
  AppendBytes(data, uint16_t{0x01});
  AppendBytes(data, contents);
  return Section(efi::section::kGuidDefined, data);
}

inline Bytes Compressed(uint8_t compression, ByteView data, uint32_t unpacked) {
  Bytes fields;
  AppendBytes(fields, unpacked);
  fields.push_back(compression);
  AppendBytes(fields, ByteView(data));
  return Section(efi::section::kCompression, fields);
}

inline Bytes File(const efi::Guid& name, uint8_t type, ByteView sections) {
  const size_t size = 24 + sections.size();
  Bytes out;
  AppendBytes(out, name);
  out.insert(out.end(), {0, 0xAA, type, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                         static_cast<uint8_t>(size >> 16), 0xF8});
  AppendBytes(out, ByteView(sections));
  return out;
}

inline Bytes Volume(std::initializer_list<Bytes> files) {
  Bytes body;
  for (const Bytes& f : files) {
    while ((72 + body.size()) % 8 != 0) body.push_back(0xFF);
    AppendBytes(body, ByteView(f));
  }
  const size_t length = (72 + body.size() + 4095) / 4096 * 4096;
  Bytes out(16, 0);
  const efi::Guid file_system = {0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
  AppendBytes(out, file_system);
  AppendBytes(out, uint64_t{length});
  out.insert(out.end(), {'_', 'F', 'V', 'H'});
  AppendBytes(out, uint32_t{0x00030C06});
  AppendBytes(out, uint16_t{72});
  out.insert(out.end(), 5, 0);  // checksum, extended header, reserved
  out.push_back(2);             // revision
  AppendBytes(out, static_cast<uint32_t>(length / 4096));
  AppendBytes(out, uint32_t{4096});
  out.insert(out.end(), 8, 0);
  AppendBytes(out, ByteView(body));
  out.resize(length, 0xFF);
  return out;
}

inline Bytes VolumeImageFile(const efi::Guid& name, ByteView volume) {
  return File(name, efi::fv_file::kFirmwareVolumeImage, Section(efi::section::kFirmwareVolumeImage, volume));
}

inline Bytes WithCapsuleHeader(ByteView image, uint16_t offset = 4096) {
  Bytes out;
  AppendBytes(out, kCapsuleGuid);
  AppendBytes(out, uint32_t{offset});
  AppendBytes(out, uint32_t{0});
  AppendBytes(out, static_cast<uint32_t>(offset + image.size()));
  AppendBytes(out, offset);
  out.resize(offset, 0);
  AppendBytes(out, ByteView(image));
  return out;
}

// An LZMA stream (13-byte header) that unpacks to the section Pe32("PE-IMAGE"): made once with Python's lzma.
inline Bytes LzmaOfPe32() {
  return {0x5D, 0x00, 0x10, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xFF, 0xFC, 0x02,
          0x2F, 0x08, 0x90, 0x71, 0x99, 0xBC, 0x12, 0xAF, 0x20, 0x67, 0x20, 0x4D, 0xB7, 0xFF, 0xE1, 0x37, 0x00, 0x00};
}

// Opens plain GUID-defined sections and decodes LZMA for real; knows no standard compression.
class TestUnpacker : public SectionUnpacker {
 public:
  Result<ByteView> ExtractGuided(ByteView section) override;
  Result<ByteView> Decompress(uint8_t compression_type, ByteView data, uint32_t unpacked_size) override;

 private:
  std::vector<std::unique_ptr<Bytes>> outputs_;
};

}  // namespace kova::update::test
