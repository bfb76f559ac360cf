// A GUID in its registry form, so that a test can compare a declared GUID with the number as it is published.
#pragma once

#include <cstdio>
#include <string>

#include "platform/efi/base.h"

namespace kova::test {

inline std::string GuidText(const efi::Guid& g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

}  // namespace kova::test
