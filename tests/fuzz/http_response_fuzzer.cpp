// HTTP responses cut into segments at the places the first bytes choose.
#include <cstddef>
#include <cstdint>

#include "update/net/http_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = 1 + data[0] % 64;
  kova::update::HttpResponseReader reader(1 << 16);
  kova::Bytes body;
  for (size_t at = 1; at < size; at += step) {
    const size_t count = size - at < step ? size - at : step;
    if (kova::IsError(reader.Feed(kova::ByteView(data + at, count)))) break;
    if (reader.stage() == kova::update::HttpResponseReader::Stage::kNeedsBody) {
      body.resize(reader.content_length());
      reader.AttachBody(body);
    }
  }
  return 0;
}
