#pragma once
// The driver's own string package for a test, with only the strings that the test names, and "PlatformLang" set
// to its language, as the firmware has it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/efi/hii_package.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {

// Registers the package (English, string 1 its name) and makes it the engine's own; the handle.
efi::HiiHandle RegisterOwnStrings(TestFirmware& firmware,
                                  const std::vector<std::pair<uint16_t, std::u16string>>& texts);

}  // namespace kova::test
