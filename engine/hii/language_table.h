#pragma once
// The setup languages: the platform's language codes that the driver's own strings carry, each with its name in its
// own language and a string id under which that name can be shown in every language.

#include <string>
#include <vector>

#include "platform/efi/hii_package.h"

namespace kova::engine {

struct LanguageEntry {
  std::string code;
  std::u16string wide_code;
  std::u16string display_name;
  efi::StringId name_id = 0;
};

// Built on first use (under the present firmware tables) from "PlatformLangCodes" (else "PlatformLang", else "en-US");
// entry 0 is the first code. A code that the driver's own strings lack is left out.
const std::vector<LanguageEntry>& GetLanguageTable();

}  // namespace kova::engine
