// Downloaded zip bodies: the first entry is read, unpacked when small enough, and its name judged for a drive.
#include <cstddef>
#include <cstdint>

#include "update/net/zip_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto entry = kova::update::ReadFirstZipEntry(kova::ByteView(data, size));
  if (!entry) return 0;
  (void)kova::update::UsbFileNameFor(entry->name);
  if (entry->uncompressed_size > (1u << 20)) return 0;
  kova::Bytes out(entry->uncompressed_size);
  (void)kova::update::InflateZipEntry(*entry, out);
  return 0;
}
