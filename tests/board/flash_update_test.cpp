// The board's flash service on the test firmware: capsules signed with the build's key, and a flash chip behind a
// PCI function of the test's own; and the running firmware's version as the board hands it on.
#include "board/flash_update.h"

#include <bearssl_hash.h>
#include <bearssl_pem.h>
#include <bearssl_rsa.h>
#include <bearssl_x509.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "board/firmware_version.h"
#include "board/flash_update_capsule.h"
#include "board/setup_driver.h"
#include "kova/board_string_ids.h"
#include "kova/build_settings.h"
#include "kova/flash_key.h"
#include "platform/board/version_provider.h"
#include "platform/efi/decompress.h"
#include "platform/efi/flash_update.h"
#include "platform/efi/hii_string.h"
#include "platform/efi/pci_io.h"
#include "platform/protocol.h"
#include "post/dialogs/boot_menu.h"
#include "tests/firmware/test_firmware.h"
#include "tests/update/firmware_image_builder.h"
#include "update/flash/flash_start.h"

namespace kova::board {
namespace {

using update::test::Compressed;
using update::test::File;
using update::test::LzmaOfPe32;
using update::test::Section;
using update::test::Volume;
using update::test::VolumeImageFile;

constexpr efi::Guid kIdentityFile = {0xC4B1E8A2, 0x6F37, 0x4D05, {0x9A, 0x1C, 0x2E, 0x8B, 0x7D, 0x40, 0xF6, 0x15}};
constexpr efi::Guid kSomeFile = {0x0D1E2F30, 0x4152, 0x6374, {0x85, 0x96, 0xA7, 0xB8, 0xC9, 0xDA, 0xEB, 0xFC}};

// The build's signing key, read as the capsule tool reads it.
class BuildKey {
 public:
  BuildKey() {
    std::ifstream in(KOVA_FLASH_KEY, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    br_pem_decoder_context pem_decoder;
    br_pem_decoder_init(&pem_decoder);
    br_pem_decoder_setdest(
        &pem_decoder,
        [](void* der, const void* data, size_t size) {
          auto* out = static_cast<Bytes*>(der);
          out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        },
        &der_);
    for (size_t at = 0; at < pem.size();) {
      at += br_pem_decoder_push(&pem_decoder, pem.data() + at, pem.size() - at);
      if (br_pem_decoder_event(&pem_decoder) == BR_PEM_ERROR) break;
    }
    br_skey_decoder_init(&decoder_);
    br_skey_decoder_push(&decoder_, der_.data(), der_.size());
  }

  const br_rsa_private_key* key() const { return br_skey_decoder_get_rsa(&decoder_); }

 private:
  Bytes der_;
  br_skey_decoder_context decoder_;
};

std::string Padded(std::string_view text, size_t size) {
  std::string out(text);
  out.resize(size, '\0');
  return out;
}

Bytes IdentityText(std::string_view model, std::string_view version_major, std::string_view version_minor,
                   std::string_view date) {
  Bytes text;
  for (std::string_view part : {model, version_major, version_minor, date}) {
    text.insert(text.end(), part.begin(), part.end());
    text.push_back(0);
  }
  return text;
}

Bytes TheVolume() {
  return Volume({File(kIdentityFile, 2, Section(0x19, IdentityText(settings::kModel, "2.", "00", "01/15/2027"))),
                 File(kSomeFile, 2, Bytes(200000, 0x3C))});
}

// A capsule as the tool writes it, signed with `key` (or not at all).
Bytes Capsule(const Bytes& volume, std::string_view model, const br_rsa_private_key* key) {
  const uint8_t guid[16] = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                            0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};
  Bytes file(guid, guid + 16);
  AppendBytes(file, uint32_t{4096});
  AppendBytes(file, uint32_t{0});
  AppendBytes(file, static_cast<uint32_t>(4096 + volume.size()));
  AppendBytes(file, uint16_t{4096});
  AppendBytes(file, uint16_t{0});
  const std::string fields =
      "KOVACAP1" + Padded(model, 32) + Padded("2.", 8) + Padded("00", 8) + Padded("01/15/2027", 16);
  file.insert(file.end(), fields.begin(), fields.end());
  AppendBytes(file, static_cast<uint32_t>(volume.size()));
  AppendBytes(file, uint32_t{256});
  file.resize(4096, 0);
  AppendBytes(file, ByteView(volume));
  if (key == nullptr) return file;
  uint8_t digest[br_sha256_SIZE];
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, file.data(), file.size());
  br_sha256_out(&context, digest);
  EXPECT_EQ(br_rsa_i31_pkcs1_sign(BR_HASH_OID_SHA256, digest, sizeof(digest), key, file.data() + 112), 1u);
  return file;
}

// A flash chip of 16 MiB behind PCI function 1AF4:1110, whose writes can be made to fail from a block on.
struct FakeChip {
  efi::PciIoProtocol pci{};
  Bytes memory = Bytes(16 << 20, 0xFF);
  size_t failing_from = SIZE_MAX;

  static FakeChip* Of(efi::PciIoProtocol* pci) { return reinterpret_cast<FakeChip*>(pci); }

  FakeChip() {
    pci.pci.read = [](efi::PciIoProtocol*, efi::PciIoWidth, uint32_t offset, uint64_t, void* buffer) EFIAPI {
      const uint16_t ids[2] = {0x1AF4, 0x1110};
      if (offset == efi::kPciVendorIdOffset) std::memcpy(buffer, ids, sizeof(ids));
      return Status::kSuccess;
    };
    pci.attributes = [](efi::PciIoProtocol*, efi::PciIoAttributeOperation, uint64_t, uint64_t*)
                         EFIAPI { return Status::kSuccess; };
    pci.get_bar_attributes = [](efi::PciIoProtocol* self, uint8_t, uint64_t*, void** resources) EFIAPI {
      GetBootServices()->allocate_pool(efi::MemoryType::kBootServicesData, 64, resources);
      auto* bytes = static_cast<uint8_t*>(*resources);
      std::memset(bytes, 0, 64);
      bytes[0] = 0x8A;
      const uint64_t size = Of(self)->memory.size();
      std::memcpy(bytes + 38, &size, sizeof(size));
      return Status::kSuccess;
    };
    pci.mem.read = [](efi::PciIoProtocol* self, efi::PciIoWidth, uint8_t, uint64_t offset, uint64_t count, void* buffer)
                       EFIAPI {
                         std::memcpy(buffer, Of(self)->memory.data() + offset, count * 4);
                         return Status::kSuccess;
                       };
    pci.mem.write = [](efi::PciIoProtocol* self, efi::PciIoWidth, uint8_t, uint64_t offset, uint64_t count,
                       void* buffer) EFIAPI {
      if (offset >= Of(self)->failing_from) return Status::kDeviceError;
      std::memcpy(Of(self)->memory.data() + offset, buffer, count * 4);
      return Status::kSuccess;
    };
  }
};
static_assert(offsetof(FakeChip, pci) == 0);

const SigningKey kBoardKey{settings::kFlashKeyModulus, settings::kFlashKeyExponent};

TEST(FlashCapsule, OnlyACapsuleOfThisBoardSignedWithItsKeyPasses) {
  const BuildKey key;
  ASSERT_NE(key.key(), nullptr) << "the build's signing key";
  const Bytes good = Capsule(TheVolume(), settings::kModel, key.key());
  Bytes changed = good;
  changed[4096 + 100000] ^= 1;
  Bytes changed_header = good;
  changed_header[80] = '1';
  Bytes short_volume = TheVolume();
  StoreUnaligned(short_volume.data() + 32, uint64_t{4096});
  Bytes huge = good;
  StoreUnaligned(huge.data() + 24, uint32_t{0xFFFFFFF0});
  const struct {
    const char* what;
    Bytes file;
    CapsuleFault fault;
  } cases[] = {
      {"good", good, CapsuleFault::kNone},
      {"one changed byte in the volume", changed, CapsuleFault::kBadSignature},
      {"one changed byte in the version", changed_header, CapsuleFault::kBadSignature},
      {"unsigned", Capsule(TheVolume(), settings::kModel, nullptr), CapsuleFault::kBadSignature},
      {"another model", Capsule(TheVolume(), "VALEX-X570-PRO", key.key()), CapsuleFault::kOtherModel},
      {"a volume of the wrong length", Capsule(short_volume, settings::kModel, key.key()), CapsuleFault::kBadVolume},
      {"a size beyond any chip", huge, CapsuleFault::kNotACapsule},
      {"junk", Bytes(8192, 0x5A), CapsuleFault::kNotACapsule},
  };
  for (const auto& c : cases) {
    const CapsuleCheck check = CheckCapsule(c.file.data(), 32u << 20, settings::kModel, kBoardKey);
    EXPECT_EQ(check.fault, c.fault) << c.what;
    if (c.fault == CapsuleFault::kNone) {
      EXPECT_EQ(check.identity.version_major + check.identity.version_minor, "2.00");
      EXPECT_EQ(check.volume.size(), TheVolume().size());
    }
  }
  const auto identity = FindFirmwareIdentity(TheVolume());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->model, settings::kModel);
  EXPECT_EQ(identity->date, "01/15/2027");
  EXPECT_FALSE(FindFirmwareIdentity(Volume({File(kSomeFile, 2, Bytes(10, 1))})));
}

class FlashService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InstallProtocol(&chip_handle, &chip.pci), Status::kSuccess);
    ASSERT_EQ(InstallFlashUpdate(running), Status::kSuccess);
    service = LocateProtocol<efi::FlashUpdateProtocol>();
    ASSERT_NE(service, nullptr);
  }

  static void EFIAPI Tick() { ++ticks; }

  test::TestFirmware firmware;
  FakeChip chip;
  efi::Handle chip_handle = nullptr;
  Bytes running =
      Volume({File(kIdentityFile, 2, Section(0x19, IdentityText(settings::kModel, "1.", "00", "12/29/2026")))});
  efi::FlashUpdateProtocol* service = nullptr;
  BuildKey key;
  static inline int ticks = 0;
};

TEST_F(FlashService, ValidationDescribesTheImageAndProgrammingCountsDownWhileItWritesTheChip) {
  EXPECT_STREQ(service->record->version_major, "1.") << "the running firmware until an image is validated";
  const Bytes capsule = Capsule(TheVolume(), settings::kModel, key.key());
  *service->record->mode = efi::kFlashUpdateMode;
  ASSERT_EQ(service->validate(capsule.data(), nullptr, efi::kFlashUpdateArgument), 0u);
  EXPECT_STREQ(service->record->version_major, "2.");
  EXPECT_STREQ(service->record->date, "01/15/2027");
  const uint32_t blocks = *service->record->remaining;
  EXPECT_EQ(blocks, (TheVolume().size() + 0xFFFF) / 0x10000);

  ticks = 0;
  ASSERT_EQ(service->program(capsule.data(), Tick, efi::kFlashUpdateArgument), 0u);
  EXPECT_EQ(ticks, static_cast<int>(blocks));
  EXPECT_EQ(*service->record->remaining, 0u);
  const Bytes volume = TheVolume();
  EXPECT_TRUE(std::equal(volume.begin(), volume.end(), chip.memory.begin())) << "the volume at the chip's start";
}

TEST_F(FlashService, RefusedImagesAndFailedWritesSayWhy) {
  Bytes changed = Capsule(TheVolume(), settings::kModel, key.key());
  changed[5000] ^= 1;
  EXPECT_NE(service->validate(changed.data(), nullptr, efi::kFlashUpdateArgument), 0u);
  EXPECT_STREQ(service->record->error_text, "The firmware's signature does not verify.");
  EXPECT_NE(service->program(changed.data(), Tick, efi::kFlashUpdateArgument), 0u) << "never written unchecked";
  EXPECT_EQ(chip.memory[0], 0xFF);

  const Bytes other = Capsule(TheVolume(), "VALEX-X570-PRO", key.key());
  EXPECT_NE(service->validate(other.data(), nullptr, efi::kFlashUpdateArgument), 0u);
  EXPECT_STREQ(service->record->error_text, "The firmware is made for another board.");

  chip.failing_from = 0x10000;
  const Bytes good = Capsule(TheVolume(), settings::kModel, key.key());
  EXPECT_NE(service->program(good.data(), Tick, efi::kFlashUpdateArgument), 0u);
  EXPECT_STREQ(service->record->error_text, "Writing block 2 of 4 of the flash chip failed.");
}

// The flash driver as the build packs it: its PE32 section in an LZMA section in a CRC32 GUID-defined section, in
// a volume inside a volume-image file.
Bytes NestedDriverVolume(bool damage_crc) {
  const Bytes lzma = Compressed(2, LzmaOfPe32(), 12);
  const efi::Guid crc32 = {0xFC1BCDB0, 0x7D31, 0x49AA, {0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0, 0x83}};
  Bytes guided;
  AppendBytes(guided, crc32);
  AppendBytes(guided, uint16_t{28});
  AppendBytes(guided, uint16_t{0x02});
  uint32_t crc = 0;
  GetBootServices()->calculate_crc32(lzma.data(), lzma.size(), &crc);
  AppendBytes(guided, damage_crc ? crc ^ 1 : crc);
  AppendBytes(guided, ByteView(lzma));
  const Bytes inner = Volume({File(update::kFlashDriverFileGuid, 2, Section(0x02, guided))});
  return Volume({File(kIdentityFile, 2, Section(0x19, IdentityText(settings::kModel, "2.", "00", "01/15/2027"))),
                 VolumeImageFile(kSomeFile, inner)});
}

struct NoProgress : update::FlashProgress {
  void ShowProcessing() override {}
  void Progress(uint32_t, uint32_t) override {}
};

TEST_F(FlashService, TheUpdaterStartsTheImagesOwnDriverOnlyForACapsuleThatTheBoardAccepts) {
  efi::DecompressProtocol decompress{};
  efi::Handle decompress_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&decompress_handle, &decompress), Status::kSuccess);
  int image_driver_runs = 0;
  firmware.images().RegisterContents(update::SectionData(update::test::Pe32("PE-IMAGE")),
                                     {[&](efi::Handle, efi::SystemTable*) {
                                        ++image_driver_runs;
                                        return InstallFlashUpdateService();
                                      },
                                      test::Images::Kind::kDriver});
  const Bytes good = Capsule(NestedDriverVolume(false), settings::kModel, key.key());
  Bytes changed = good;
  changed[changed.size() - 10] ^= 1;
  const struct {
    const char* what;
    Bytes file;
    Status expected;
  } refused[] = {
      {"one changed byte", changed, Status::kSecurityViolation},
      {"another model", Capsule(NestedDriverVolume(false), "VALEX-X570-PRO", key.key()), Status::kSecurityViolation},
      {"a damaged CRC32 section", Capsule(NestedDriverVolume(true), settings::kModel, key.key()), Status::kNotFound},
      {"a truncated file", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2)),
       Status::kBadBufferSize},
  };
  for (const auto& c : refused) EXPECT_EQ(update::LoadFlashDriverFromImage(c.file), c.expected) << c.what;
  EXPECT_EQ(image_driver_runs, 0);

  ASSERT_EQ(update::LoadFlashDriverFromImage(good), Status::kSuccess);
  EXPECT_EQ(image_driver_runs, 1);
  auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  ASSERT_EQ(update::ValidateBiosImage(good.data(), Status::kSuccess, protocol), Status::kSuccess);
  std::u16string error;
  NoProgress progress;
  ASSERT_EQ(update::FlashBiosImage(good.data(), error, progress), Status::kSuccess);
  const Bytes volume = NestedDriverVolume(false);
  EXPECT_TRUE(std::equal(volume.begin(), volume.end(), chip.memory.begin()));
}

TEST(FirmwareVersion, TheProviderRecordIsTheVersionWithTheReleaseDateAsBuildAndYear) {
  const struct {
    const char* major;
    const char* minor;
    const char* date;
    std::optional<std::string> record;
  } cases[] = {
      {"1.", "00", "12/29/2026", "1.00.1229.2026"}, {"1.", "10", "07/04/2020", "1.10.0704.2020"},
      {"12.", "00", "12/29/2026", std::nullopt},    {"1.", "1", "12/29/2026", std::nullopt},
      {"x.", "00", "12/29/2026", std::nullopt},     {"1.", "00", "2026-12-29", std::nullopt},
      {"1.", "00", "12/29/26", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionRecordOf({settings::kModel, c.major, c.minor, c.date}), c.record) << c.major << c.minor;
  }
}

std::u16string FormString(efi::HiiHandle list, efi::StringId id, const char* language) {
  const auto* hii = LocateProtocol<efi::HiiStringProtocol>();
  char16_t text[64] = {};
  uint64_t size = sizeof(text);
  return IsError(hii->get_string(hii, language, list, id, text, &size, nullptr)) ? u"?" : text;
}

// The version line, the sign-on numbers and the Main form all show the version of the volume that runs.
TEST(FirmwareVersion, TheRunningVolumesVersionReachesTheDriversNumbersAndTheMainForm) {
  test::TestFirmware firmware;
  EXPECT_EQ(InstallVersionProvider(Volume({File(kSomeFile, 2, Bytes(10, 1))})), Status::kNotFound);
  EXPECT_EQ(LocateProtocol<VersionProviderProtocol>(), nullptr);
  const post::VersionNumbers built_in = post::CurrentVersionNumbers();
  EXPECT_EQ(built_in.minor, 0x10u) << "without a provider the driver keeps its own numbers";

  ASSERT_EQ(InstallVersionProvider(TheVolume()), Status::kSuccess);
  const post::VersionNumbers numbers = post::CurrentVersionNumbers();
  EXPECT_EQ(numbers.major, 2u);
  EXPECT_EQ(numbers.minor, 0x00u);
  EXPECT_EQ(numbers.build, 0x0115u);
  EXPECT_EQ(numbers.year, 0x2027u);
  EXPECT_EQ(post::FillVersionFromProvider(u"Version %x.%02x.%04x. Copyright (C) %x Kova").value_or(u"?"),
            u"Version 2.00.0115. Copyright (C) 2027 Kova");
  auto* provider = LocateProtocol<VersionProviderProtocol>();
  char room[4] = {};
  uint64_t size = sizeof(room);
  EXPECT_EQ(provider->read_record(kVersionRecordNumber, room, &size), Status::kBufferTooSmall);
  EXPECT_EQ(size, kVersionRecordLength);
  EXPECT_EQ(provider->read_record(kVersionRecordNumber + 1, room, &size), Status::kNotFound);

  std::ifstream file(KOVA_BOARD_PACKAGE_LIST, std::ios::binary);
  const Bytes forms{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_EQ(InstallSetupDriver(forms), Status::kSuccess);
  ASSERT_EQ(PublishFirmwareStrings(SetupPackageList()), Status::kSuccess);
  for (const char* language : {"en-US", "ja-JP"}) {
    EXPECT_EQ(FormString(SetupPackageList(), strings::kFirmwareVersionValue, language), u"2.00") << language;
    EXPECT_EQ(FormString(SetupPackageList(), strings::kBuildDateValue, language), u"01/15/2027") << language;
  }
  UninstallSetupDriver();
  RemoveVersionProvider();
}

}  // namespace
}  // namespace kova::board
