#include "tests/post/own_strings.h"

#include <algorithm>

#include "engine/hii/hii_protocols.h"
#include "platform/variable.h"

namespace kova::test {

efi::HiiHandle RegisterOwnStrings(TestFirmware& firmware,
                                  const std::vector<std::pair<uint16_t, std::u16string>>& texts) {
  uint16_t last = 1;
  for (const auto& [id, text] : texts) last = std::max(last, id);
  std::vector<std::u16string> strings(last);
  strings[0] = u"English";
  for (const auto& [id, text] : texts) strings[id - 1] = text;
  constexpr efi::Guid kOwnList = {0x4B4F5641, 0x4F57, 0x4E53, {0x54, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
  const Bytes list = MakePackageList(kOwnList, {MakeStringPackage("en-US", strings)});
  efi::HiiHandle own = nullptr;
  EXPECT_EQ(
      firmware.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr, &own),
      Status::kSuccess);
  const std::string_view language = "en-US";
  Bytes value(language.begin(), language.end());
  value.push_back(0);
  firmware.variables().Put(u"PlatformLang", kVariableNonVolatileAccess, value);
  engine::SetOwnHiiHandle(own);
  return own;
}

}  // namespace kova::test
