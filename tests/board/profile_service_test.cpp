// The board's settings profiles: an image of the edited settings that comes back whole, and that is refused whole,
// with the reason the page shows, when it is damaged or belongs to another board or processor.
#include "board/profile_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/board/ui_service.h"
#include "platform/efi/guids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

namespace result = board::profile_result;

constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr efi::Guid kOcStoreGuid = {0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
constexpr efi::Guid kPasswordGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr uint32_t kZenFamilyEax = 0x00800F12;  // family 0xF + 0x8 = 0x17

// The variable cache as the UI service hands it out: live bytes.
struct Cache {
  Bytes setup = Bytes(459, 0x11);
  Bytes breeze = Bytes(36, 0x22);
  Bytes breeze_config = Bytes(56, 0x33);
  Bytes oc_store = Bytes(32, 0x44);
  Bytes passwords = Bytes(81, 0x55);
  Bytes* Find(std::u16string_view name, const efi::Guid& guid) {
    if (guid == kSetupGuid && name == u"Setup") return &setup;
    if (guid == kSetupGuid && name == u"Breeze") return &breeze;
    if (guid == kSetupGuid && name == u"BreezeConfig") return &breeze_config;
    if (guid == kOcStoreGuid && name == u"VARSTORE_OCMR_SETTINGS_NAME") return &oc_store;
    if (guid == kPasswordGuid && name == u"ZELBRWSetup") return &passwords;
    return nullptr;
  }
  friend bool operator==(const Cache&, const Cache&) = default;
};
Cache* TheCache = nullptr;
board::ProfileCallback Launched = nullptr;

Status EFIAPI FindCached(const char16_t* name, const efi::Guid* guid, void** buffer, uint64_t* size) {
  Bytes* bytes = TheCache->Find(name, *guid);
  if (bytes == nullptr) return Status::kNotFound;
  *buffer = bytes->data();
  *size = bytes->size();
  return Status::kSuccess;
}
Status EFIAPI Launch(board::ProfileCallback callback) {
  Launched = callback;
  return Status::kSuccess;
}

struct UiService {
  void* earlier[4] = {};
  Status(EFIAPI* find_cached_variable)(const char16_t*, const efi::Guid*, void**, uint64_t*) = FindCached;
  void* between[3] = {};
  Status(EFIAPI* launch_profile_page)(board::ProfileCallback) = Launch;
  void* later = nullptr;
};

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    TheCache = &cache_;
    firmware_.hardware().SetCpuid(1, 0, {kZenFamilyEax, 0, 0, 0});
    efi::Handle handle = nullptr;
    constexpr efi::Guid kUiService = board::UiServiceProtocol::kGuid;
    ASSERT_EQ(
        firmware_.protocols().InstallProtocolInterface(&handle, &kUiService, efi::InterfaceType::kNative, &service_),
        Status::kSuccess);
    ASSERT_EQ(board::OpenProfilePage(), Status::kSuccess);
    ASSERT_NE(Launched, nullptr);
  }
  void TearDown() override { TheCache = nullptr; }

  // The image that the page would write.
  Bytes Save() {
    uint64_t size = 0;
    void* buffer = nullptr;
    EXPECT_EQ(Launched(static_cast<uint64_t>(board::ProfileMode::kSave), &size, &buffer), result::kSaved);
    if (buffer == nullptr) return {};
    Bytes image(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    GetBootServices()->free_pool(buffer);
    return image;
  }
  int64_t Load(Bytes image) {
    uint64_t size = image.size();
    void* buffer = image.data();
    return Launched(static_cast<uint64_t>(board::ProfileMode::kLoad), &size, &buffer);
  }

  TestFirmware firmware_;
  Cache cache_;
  UiService service_;
};

TEST_F(Profiles, ALoadBringsBackEverySettingThatWasSaved) {
  cache_.setup[100] = 7;
  const Bytes image = Save();
  ASSERT_FALSE(image.empty());
  const Cache saved = cache_;
  cache_.setup[100] = 1;
  cache_.breeze[3] = 9;
  cache_.oc_store.assign(32, 0);
  cache_.passwords.assign(81, 0x66);
  EXPECT_EQ(Load(image), result::kLoaded);
  EXPECT_EQ(cache_.setup, saved.setup);
  EXPECT_EQ(cache_.breeze, saved.breeze);
  EXPECT_EQ(cache_.breeze_config, saved.breeze_config);
  EXPECT_EQ(cache_.oc_store, saved.oc_store);
  EXPECT_EQ(cache_.passwords, Bytes(81, 0x66)) << "passwords never travel in a profile";
  const auto password_bytes = std::string(81, '\x55');
  EXPECT_EQ(std::string(image.begin(), image.end()).find(password_bytes), std::string::npos);
}

// Rewrites the image's CRC after a change, so that only the change itself is refused.
void Reseal(Bytes& image) {
  uint32_t crc = 0;
  GetBootServices()->calculate_crc32(image.data(), image.size() - 4, &crc);
  std::memcpy(image.data() + image.size() - 4, &crc, 4);
}

TEST_F(Profiles, ADamagedOrForeignProfileChangesNothingAndSaysWhy) {
  const Bytes good = Save();
  ASSERT_GT(good.size(), 120u);
  const auto model_at = [](Bytes& image) { return image.data() + 16; };
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
    int64_t result;
  } cases[] = {
      {"one changed byte", [](Bytes& image) { image[90] ^= 1; }, result::kDamaged},
      {"cut short", [](Bytes& image) { image.resize(image.size() - 10); }, result::kDamaged},
      {"a header and nothing else", [](Bytes& image) { image.resize(40); }, result::kDamaged},
      {"empty", [](Bytes& image) { image.clear(); }, result::kDamaged},
      {"another format",
       [](Bytes& image) {
         image[8] = 2;
         Reseal(image);
       },
       result::kDamaged},
      {"a size field that lies",
       [](Bytes& image) {
         image[12] += 4;
         Reseal(image);
       },
       result::kDamaged},
      {"another board",
       [&](Bytes& image) {
         std::memcpy(model_at(image), "OTHER-BOARD\0", 12);
         Reseal(image);
       },
       result::kOtherPlatform},
      {"another processor family",
       [](Bytes& image) {
         image[48] = 0x19;
         Reseal(image);
       },
       result::kOtherProcessor},
      {"a setting whose size runs into the next one",
       [](Bytes& image) {
         // The first setting is "Setup": its data size at 56 + 20.
         image[76] = 0xC8;  // 459 -> 456: the data now runs into the next entry
         Reseal(image);
       },
       result::kDamaged},
      {"a variable that profiles never hold",
       [](Bytes& image) {
         // "Breeze" renamed "Breezf".
         const std::u16string name = u"Breeze";
         for (size_t i = 0; i + 12 <= image.size(); ++i) {
           if (std::memcmp(image.data() + i, name.data(), 12) == 0 && image[i + 12] != 'C') {
             image[i + 10] = 'f';
             break;
           }
         }
         Reseal(image);
       },
       result::kDamaged},
  };
  for (const auto& c : cases) {
    Bytes image = good;
    c.change(image);
    const Cache before = cache_;
    EXPECT_EQ(Load(image), c.result) << c.what;
    EXPECT_TRUE(cache_ == before) << c.what;
  }
}

TEST_F(Profiles, AProfileOfAnotherLayoutOfThisBoardIsRefusedBeforeAnySettingChanges) {
  cache_.breeze.assign(40, 0x22);  // this firmware's "Breeze" is larger than the one saved
  const Bytes image = Save();
  cache_.breeze.assign(36, 0x22);
  cache_.setup.assign(459, 0x77);
  const Cache before = cache_;
  EXPECT_EQ(Load(image), result::kOtherPlatform);
  EXPECT_TRUE(cache_ == before) << "\"Setup\" comes first and still must not change";
}

TEST(ProfileTags, TheProcessorFamilyAddsTheExtendedFamilyOnlyToFamily15) {
  const struct {
    uint32_t eax;
    uint32_t family;
  } cases[] = {{0x00800F12, 0x17}, {0x00A20F10, 0x19}, {0x00000F00, 0xF}, {0x000906EA, 6}, {0x00F00612, 6}};
  for (const auto& c : cases) EXPECT_EQ(board::ProcessorFamily({c.eax, 0, 0, 0}), c.family) << std::hex << c.eax;
}

}  // namespace
}  // namespace kova::test
