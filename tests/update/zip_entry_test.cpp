/*
 * Builds single-entry zip files in memory and runs them through the reader, the inflater and the
 * file name filter. MakeZip turns a ZipSpec into bytes, and Unzip chains ReadFirstZipEntry and
 * InflateZipEntry into one status, so a case can fail in either step. The last test installs a
 * trace sink and must remove it again, because the sink outlives the test body.
 */
#include "update/net/zip_entry.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update/net/net_trace.h"

namespace kova::test {
namespace {

using update::InflateZipEntry;
using update::ReadFirstZipEntry;
using update::UsbFileNameFor;

// Negative window bits make zlib write bare deflate data without its own header and checksum,
// which is the form a zip entry holds. The buffer has deflateBound bytes, so a single Z_FINISH
// call completes, and total_out then gives the real length.
Bytes RawDeflate(const Bytes& data) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

void Put16(Bytes& out, uint16_t v) { AppendBytes(out, v); }
void Put32(Bytes& out, uint32_t v) { AppendBytes(out, v); }

// The defaults describe a valid entry. An unset crc or uncompressed_size is computed from the
// data; setting one makes the header disagree with it.
struct ZipSpec {
  std::string name = "B100_5700.CAP";
  Bytes data = Bytes(70000, 0);
  uint16_t method = 8;
  uint16_t flags = 0;
  std::optional<uint32_t> crc;
  std::optional<uint32_t> uncompressed_size;
  // Five extra bytes move the data, so a reader that ignores the extra field's length starts at
  // the wrong place.
  Bytes extra = {0x55, 0x54, 1, 0, 7};
};

// The data is deflated whatever method says, so the stored case differs from a good file in its
// method field alone.
Bytes MakeZip(const ZipSpec& spec) {
  const Bytes compressed = RawDeflate(spec.data);
  Bytes zip;
  Put32(zip, 0x04034B50);
  Put16(zip, 20);
  Put16(zip, spec.flags);
  Put16(zip, spec.method);
  // Modification time and date, two 16-bit fields written as one zero.
  Put32(zip, 0);
  Put32(zip, spec.crc.value_or(update::Crc32Of(spec.data)));
  Put32(zip, static_cast<uint32_t>(compressed.size()));
  Put32(zip, spec.uncompressed_size.value_or(static_cast<uint32_t>(spec.data.size())));
  Put16(zip, static_cast<uint16_t>(spec.name.size()));
  Put16(zip, static_cast<uint16_t>(spec.extra.size()));
  zip.insert(zip.end(), spec.name.begin(), spec.name.end());
  zip.insert(zip.end(), spec.extra.begin(), spec.extra.end());
  zip.insert(zip.end(), compressed.begin(), compressed.end());
  // The central directory follows in a real file; nothing here reads it.
  Put32(zip, 0x02014B50);
  return zip;
}

Status Unzip(const Bytes& zip, Bytes* out = nullptr) {
  const auto entry = ReadFirstZipEntry(zip);
  if (!entry) return entry.status();
  // The buffer has the size the header states, not the true one, which lets the cases with 69999
  // and 70001 for 70000 bytes reach the inflater.
  Bytes data(entry->uncompressed_size);
  const Status status = InflateZipEntry(*entry, data);
  if (out != nullptr) *out = std::move(data);
  return status;
}

TEST(ZipEntry, UnpacksTheFirstEntryExactly) {
  ZipSpec spec;
  // The i / 300 term shifts the pattern as it goes on, so output copied from a wrong offset would
  // not compare equal.
  for (size_t i = 0; i < spec.data.size(); ++i) spec.data[i] = static_cast<uint8_t>(i * 7 + i / 300);
  Bytes out;
  EXPECT_EQ(Unzip(MakeZip(spec), &out), Status::kSuccess);
  EXPECT_EQ(out, spec.data);
  EXPECT_EQ(ReadFirstZipEntry(MakeZip(spec))->name, "B100_5700.CAP");
}

TEST(ZipEntry, RefusesDamagedOrUnusualEntries) {
  const Bytes good = MakeZip({});
  Bytes damaged = good;
  // The data starts after the 30-byte header, the 13-byte name and the 5 extra bytes, at offset
  // 48; this flips a bit in byte 51.
  damaged[30 + 13 + 5 + 3] ^= 0x40;  // inside the deflate data
  Bytes bad_signature = good;
  bad_signature[0] = 'Q';
  const struct {
    const char* what;
    Bytes zip;
    Status status;
  } cases[] = {
      {"damaged data", damaged, Status::kCrcError},
      {"wrong CRC", MakeZip({.crc = 1234}), Status::kCrcError},
      {"longer than stated", MakeZip({.uncompressed_size = 69999}), Status::kCrcError},
      {"shorter than stated", MakeZip({.uncompressed_size = 70001}), Status::kCrcError},
      {"empty entry", MakeZip({.data = {}, .crc = 0, .uncompressed_size = 0}), Status::kCompromisedData},
      {"stored", MakeZip({.method = 0}), Status::kUnsupported},
      {"sizes in a data descriptor", MakeZip({.flags = 8}), Status::kUnsupported},
      {"encrypted", MakeZip({.flags = 1}), Status::kUnsupported},
      {"no name", MakeZip({.name = ""}), Status::kCompromisedData},
      {"too large", MakeZip({.uncompressed_size = 65u << 20}), Status::kBadBufferSize},
      {"not a zip", bad_signature, Status::kCompromisedData},
      {"header cut", Bytes(good.begin(), good.begin() + 29), Status::kCompromisedData},
      {"data cut", Bytes(good.begin(), good.begin() + 60), Status::kCompromisedData},
  };
  // The cut files stop at 29 bytes, one short of the fixed header, and at 60, which leaves 12
  // bytes of data.
  for (const auto& c : cases) EXPECT_EQ(Unzip(c.zip), c.status) << c.what;
}

TEST(ZipEntry, OnlyPlainCapsuleNamesReachADrive) {
  const struct {
    std::string entry;
    std::optional<std::u16string> name;
  } cases[] = {
      {"B100_5700.CAP", u"B100_5700.CAP"},
      {"bios/b100/B100.cap", u"B100.cap"},
      {"..\\..\\EFI\\BOOT\\x.CAP", u"x.CAP"},
      {"../x", std::nullopt},
      {"startup.nsh", std::nullopt},
      {"B100.Cap", std::nullopt},
      {".CAP", std::nullopt},
      {"a:b.CAP", std::nullopt},
      {"a\x01.CAP", std::nullopt},
      {"bios/", std::nullopt},
      {std::string(123, 'a') + ".CAP", std::u16string(123, u'a') + u".CAP"},
      {std::string(124, 'a') + ".CAP", std::nullopt},
  };
  // What follows the last slash or backslash is the name. It must end in .CAP or .cap with
  // something before it, and 127 characters still pass: 123 plus the 4 of the extension.
  for (const auto& c : cases) EXPECT_EQ(UsbFileNameFor(c.entry), c.name) << c.entry;
}

std::vector<std::string> TraceLines;

TEST(ZipEntry, ACrcMismatchIsTracedWithBothValues) {
  update::SetNetTraceSink([](std::string_view line) { TraceLines.emplace_back(line); });
  const ZipSpec spec;
  // Computed with zlib directly, so the expected line does not depend on the code under test.
  const uint32_t actual = static_cast<uint32_t>(crc32(0, spec.data.data(), static_cast<uInt>(spec.data.size())));
  EXPECT_EQ(Unzip(MakeZip({.crc = 0x1234})), Status::kCrcError);
  // A good entry must add no line, which the comparison with a single expected line proves.
  EXPECT_EQ(Unzip(MakeZip({})), Status::kSuccess);
  update::SetNetTraceSink(nullptr);
  char expected[64];
  std::snprintf(expected, sizeof(expected), "Check CRC32 error: 1234 != %x\n", actual);
  EXPECT_EQ(TraceLines, std::vector<std::string>{expected});
}

}  // namespace
}  // namespace kova::test
