// Starting the image's own flash driver, validating and programming, on the test firmware: the firmware's flash
// service is a fake that the test steers, and the image's driver an in-process entry found by its PE bytes.
#include "update/flash/flash_start.h"

#include <gtest/gtest.h>

#include "platform/efi/console_control.h"
#include "platform/efi/decompress.h"
#include "platform/efi/section_extraction.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"
#include "tests/update/firmware_image_builder.h"

namespace kova::update {
namespace {

using namespace test;

// A flash service: which images it accepts, how it programs, and what it saw.
struct FakeService {
  efi::FlashUpdateProtocol protocol{};
  efi::FlashDataRecord record{};
  uint32_t mode = 0;
  uint32_t remaining = 0;
  std::string error = "Block 3 did not verify";
  bool accepts = true;
  bool program_fails = false;
  std::vector<const void*> validated;
  std::vector<uint32_t> modes;

  FakeService() {
    protocol.record = &record;
    record.mode = &mode;
    record.remaining = &remaining;
    record.model = "VALEX-B100M-K";
    record.version_major = "2.";
    record.version_minor = "00";
    record.date = "01/15/2027";
    record.error_text = error.c_str();
  }
};

// The two services of a test: the firmware's own, and the one that the image's driver installs.
FakeService* Services[2];

template <int N>
uint32_t EFIAPI Validate(const void* image, efi::FlashProgressNotify, uint64_t argument) {
  FakeService& service = *Services[N];
  service.validated.push_back(image);
  service.modes.push_back(service.mode);
  return argument == efi::kFlashUpdateArgument && service.accepts ? 0 : 1;
}

template <int N>
uint32_t EFIAPI Program(const void*, efi::FlashProgressNotify progress, uint64_t) {
  FakeService& service = *Services[N];
  service.modes.push_back(service.mode);
  for (int block = 0; block < 4; ++block) {
    service.remaining -= 25;
    progress();
  }
  return service.program_fails ? 7 : 0;
}

class FlashStart : public ::testing::Test {
 protected:
  void SetUp() override {
    Services[0] = &resident;
    Services[1] = &image_service;
    resident.protocol.validate = Validate<0>;
    resident.protocol.program = Program<0>;
    image_service.protocol.validate = Validate<1>;
    image_service.protocol.program = Program<1>;
    ASSERT_EQ(InstallProtocol(&resident_handle, &resident.protocol), Status::kSuccess);
    firmware.images().RegisterContents(SectionData(Pe32()), {[this](efi::Handle, efi::SystemTable*) {
                                                               ++driver_runs;
                                                               if (driver_installs) {
                                                                 efi::Handle handle = nullptr;
                                                                 InstallProtocol(&handle, &image_service.protocol);
                                                               }
                                                               return driver_result;
                                                             },
                                                             kova::test::Images::Kind::kDriver});
  }

  Bytes GoodFile() const { return WithCapsuleHeader(Volume({File(kFlashDriverFileGuid, 2, Pe32())})); }

  kova::test::TestFirmware firmware;
  FakeService resident;
  FakeService image_service;
  efi::Handle resident_handle = nullptr;
  int driver_runs = 0;
  bool driver_installs = true;
  Status driver_result = Status::kSuccess;
};

TEST_F(FlashStart, TheFirmwaresServiceVouchesForTheImageThenItsOwnDriverTakesOver) {
  const Bytes file = GoodFile();
  ASSERT_EQ(LoadFlashDriverFromImage(file), Status::kSuccess);
  EXPECT_EQ(resident.validated, std::vector<const void*>{file.data()}) << "the file's start, before any code ran";
  EXPECT_EQ(resident.modes, std::vector<uint32_t>{efi::kFlashUpdateMode});
  EXPECT_EQ(driver_runs, 1);
  EXPECT_EQ(LocateProtocol<efi::FlashUpdateProtocol>(), &image_service.protocol);
  EXPECT_EQ(LocateHandles<efi::FlashUpdateProtocol>().size(), 1u) << "the firmware's service is gone";

  auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  EXPECT_EQ(ValidateBiosImage(file.data(), Status::kSuccess, protocol), Status::kSuccess);
  image_service.accepts = false;
  EXPECT_EQ(ValidateBiosImage(file.data(), Status::kSuccess, protocol), Status::kUnsupported);
  EXPECT_EQ(ValidateBiosImage(file.data(), Status::kNotFound, protocol), Status::kNotFound);
  const auto info = ReadSelectedBiosInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->model, "VALEX-B100M-K");
  EXPECT_EQ(info->version, "2.00");
  EXPECT_EQ(info->date, "01/15/2027");
}

TEST_F(FlashStart, OnlyTheFirmwaresOwnServiceVouchesEvenAfterAnUpdateReplacedIt) {
  const Bytes file = GoodFile();
  ASSERT_EQ(LoadFlashDriverFromImage(file), Status::kSuccess);
  image_service.accepts = true;
  resident.accepts = false;
  EXPECT_EQ(LoadFlashDriverFromImage(file), Status::kSecurityViolation);
  EXPECT_TRUE(image_service.validated.empty()) << "the image's own driver never judged an image";
  EXPECT_EQ(driver_runs, 1);
}

TEST_F(FlashStart, ImagesAreRefusedBeforeAnyOfTheirCodeRuns) {
  const Bytes good = GoodFile();
  const Bytes truncated(good.begin(), good.end() - 100);
  Bytes changed = good;
  changed[changed.size() / 2] ^= 1;
  const struct {
    const char* what;
    Bytes file;
    bool resident_refuses;
    Status expected;
  } cases[] = {
      {"junk", Bytes(20000, 0x5A), false, Status::kNotFound},
      {"a truncated file", truncated, false, Status::kBadBufferSize},
      {"an image without the driver", WithCapsuleHeader(Volume({File(kOtherFile, 2, Pe32())})), false,
       Status::kNotFound},
      {"a zero-size section", WithCapsuleHeader(Volume({File(kFlashDriverFileGuid, 2, Bytes{0, 0, 0, 0x10})})), false,
       Status::kNotFound},
      {"one changed byte", changed, true, Status::kSecurityViolation},
  };
  for (const auto& c : cases) {
    resident.accepts = !c.resident_refuses;
    EXPECT_EQ(LoadFlashDriverFromImage(c.file), c.expected) << c.what;
  }
  EXPECT_EQ(driver_runs, 0);
  EXPECT_TRUE(firmware.images().starts().empty());
  EXPECT_EQ(LocateProtocol<efi::FlashUpdateProtocol>(), &resident.protocol);
}

TEST_F(FlashStart, ADownloadNeedsTheFirmwaresOwnService) {
  ASSERT_EQ(UninstallProtocol(resident_handle, &resident.protocol), Status::kSuccess);
  EXPECT_EQ(LoadFlashDriverFromImage(GoodFile(), ImageSource::kDownload), Status::kSecurityViolation);
  EXPECT_EQ(driver_runs, 0);
}

TEST_F(FlashStart, AnImageThatLoadImageCallsASecurityViolationIsNeverStarted) {
  firmware.images().FailLoad(SectionData(Pe32()), Status::kSecurityViolation);
  EXPECT_EQ(LoadFlashDriverFromImage(GoodFile(), ImageSource::kDownload), Status::kSecurityViolation);
  EXPECT_EQ(resident.validated.size(), 1u) << "it was vouched for, and then refused by the firmware";
  EXPECT_EQ(driver_runs, 0);
  EXPECT_EQ(LocateProtocol<efi::FlashUpdateProtocol>(), &resident.protocol);
}

TEST_F(FlashStart, TheRunningServiceComesBackWhenTheNewDriverFails) {
  const Bytes file = GoodFile();
  const struct {
    bool installs;
    Status result;
    Status expected;
  } cases[] = {{true, Status::kDeviceError, Status::kDeviceError}, {false, Status::kSuccess, Status::kNotFound}};
  for (const auto& c : cases) {
    driver_installs = c.installs;
    driver_result = c.result;
    EXPECT_EQ(LoadFlashDriverFromImage(file), c.expected);
    EXPECT_EQ(LocateProtocol<efi::FlashUpdateProtocol>(), &resident.protocol);
    EXPECT_EQ(LocateHandles<efi::FlashUpdateProtocol>().size(), 1u) << "nothing of the failed driver is left";
  }
  EXPECT_EQ(driver_runs, 2);
}

struct RecordingProgress : FlashProgress {
  void ShowProcessing() override { shown = true; }
  void Progress(uint32_t done, uint32_t total) override { steps.emplace_back(done, total); }
  bool shown = false;
  std::vector<std::pair<uint32_t, uint32_t>> steps;
};

TEST_F(FlashStart, ProgrammingLocksTheConsoleCountsTheWorkAndReportsTheServicesText) {
  // The lock's callback has no context: what it was given lives as long as the program.
  static std::u16string locked_with;
  locked_with.clear();
  efi::ConsoleControlProtocol console{};
  console.lock_std_in = [](efi::ConsoleControlProtocol*, efi::Char16* password) EFIAPI {
    locked_with = reinterpret_cast<const char16_t*>(password);
    return Status::kSuccess;
  };
  efi::Handle console_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&console_handle, &console), Status::kSuccess);

  const Bytes file = GoodFile();
  resident.remaining = 100;
  RecordingProgress progress;
  std::u16string error;
  EXPECT_EQ(FlashBiosImage(file.data(), error, progress), Status::kSuccess);
  EXPECT_TRUE(progress.shown);
  EXPECT_EQ(progress.steps, (std::vector<std::pair<uint32_t, uint32_t>>{{25, 100}, {50, 100}, {75, 100}, {100, 100}}));
  EXPECT_EQ(resident.modes.back(), efi::kFlashUpdateMode);
  EXPECT_EQ(locked_with, u"QuillMoxTer");
  EXPECT_TRUE(error.empty());

  resident.program_fails = true;
  resident.error = std::string(300, 'x');
  resident.record.error_text = resident.error.c_str();
  EXPECT_EQ(FlashBiosImage(file.data(), error, progress), Status::kUnsupported);
  EXPECT_EQ(error, std::u16string(kFlashErrorTextCharacters, u'x'));

  ASSERT_EQ(UninstallProtocol(resident_handle, &resident.protocol), Status::kSuccess);
  EXPECT_EQ(FlashBiosImage(file.data(), error, progress), Status::kNotFound);
  EXPECT_EQ(error, u"Updating failed!");
}

// The firmware's own unpacking: its GUID-defined extraction (whose failed test hides the contents) and its
// Decompress protocol, without which nothing compressed opens.
TEST_F(FlashStart, TheFirmwaresExtractionAndDecompressionOpenTheNestedDriver) {
  static uint32_t Authentication = 0;
  efi::GuidedSectionExtractionProtocol extraction{};
  extraction.extract_section = [](efi::GuidedSectionExtractionProtocol*, const void* input, void** output,
                                  uint64_t* size, uint32_t* authentication) EFIAPI {
    const auto* bytes = static_cast<const uint8_t*>(input);
    const uint32_t whole = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    *size = whole - 24;
    GetBootServices()->allocate_pool(efi::MemoryType::kBootServicesData, *size, output);
    std::memcpy(*output, bytes + 24, *size);
    *authentication = Authentication;
    return Status::kSuccess;
  };
  efi::Handle extraction_handle = nullptr;
  ASSERT_EQ(GetBootServices()->install_protocol_interface(&extraction_handle, &kPlainGuidedSection,
                                                          efi::InterfaceType::kNative, &extraction),
            Status::kSuccess);

  const Bytes lzma = Compressed(2, LzmaOfPe32(), 12);
  const Bytes inner = Volume({File(kFlashDriverFileGuid, 2, GuidDefined(kPlainGuidedSection, lzma))});
  const Bytes file = WithCapsuleHeader(Volume({VolumeImageFile(kOtherFile, inner)}));
  firmware.images().RegisterContents(SectionData(Pe32("PE-IMAGE")), {[this](efi::Handle, efi::SystemTable*) {
                                                                       ++driver_runs;
                                                                       efi::Handle handle = nullptr;
                                                                       return InstallProtocol(&handle,
                                                                                              &image_service.protocol);
                                                                     },
                                                                     kova::test::Images::Kind::kDriver});
  EXPECT_EQ(LoadFlashDriverFromImage(file), Status::kNotFound) << "no Decompress protocol";

  efi::DecompressProtocol decompress{};
  efi::Handle decompress_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&decompress_handle, &decompress), Status::kSuccess);
  Authentication = efi::kAuthStatusImageSigned | efi::kAuthStatusTestFailed;
  EXPECT_EQ(LoadFlashDriverFromImage(file), Status::kNotFound) << "a failed test";
  EXPECT_EQ(driver_runs, 0);
  Authentication = efi::kAuthStatusImageSigned;
  EXPECT_EQ(LoadFlashDriverFromImage(file), Status::kSuccess);
  EXPECT_EQ(driver_runs, 1);
}

}  // namespace
}  // namespace kova::update
