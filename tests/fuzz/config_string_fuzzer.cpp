// Configuration strings as drivers answer them: every reader of the routing header, the values and the blocks,
// and a header rebuilt from what was read must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/config_blocks.h"
#include "common/config_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t width = data[0];
  std::u16string text((size - 1) / 2, u'\0');
  std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));

  (void)kova::ValidateConfigString(text, false);
  (void)kova::ValidateConfigString(text, true);
  (void)kova::ParseConfigBlocks(text);
  if (const auto value = kova::ConfigValueAfter(text, u"&VALUE=")) {
    (void)kova::DecodeHexToBuffer(*value);
    if (kova::DecodeHexValue(*value, width).size() < (width > 8 ? width : 0)) std::abort();
  }
  std::u16string stripped = text;
  kova::StripConfigValues(stripped);
  if (stripped.find(u"&VALUE=") != std::u16string::npos) std::abort();

  const auto names = kova::ParseHeaderNames(text);
  const auto path = kova::ParsePathPart(text);
  if (names && path) {
    const std::u16string header = kova::BuildConfigHeader(names->guid_bytes, names->name, *path);
    const auto again = kova::ParseHeaderNames(header);
    if (!again || again->guid_bytes != names->guid_bytes || again->name != names->name) std::abort();
    if (kova::ParsePathPart(header) != path) std::abort();
  }
  return 0;
}
