#include "post/policy/platform_hooks.h"

#include <gtest/gtest.h>

#include "board/legacy_placement.h"
#include "board/platform_companions.h"
#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "platform/board/platform_services.h"
#include "platform/efi/acpi.h"
#include "platform/efi/ffs.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/policy/large_screen_logo.h"
#include "post/policy/platform_probes.h"
#include "tests/engine/store_fixture.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

TEST(RecoveryLoader, OnlyAPlainDirectoryNameMakesAPath) {
  EXPECT_EQ(RecoveryLoaderPath(u"Kova"), u"EFI\\Kova\\Boot\\bootmgfw.efi");
  for (const std::u16string_view bad : {u"", u"..", u".", u"a\\b", u"a/b", u"c:"}) {
    EXPECT_FALSE(RecoveryLoaderPath(bad)) << std::string(bad.begin(), bad.end());
  }
  EXPECT_FALSE(RecoveryLoaderPath(std::u16string(board::kRecoveryDirectoryChars, u'x')));
}

// A recovery service that asks for the loader in one directory.
struct Recovery {
  static Status EFIAPI BeforeBoot(board::PlatformRecoveryProtocol*) { return Status::kSuccess; }
  static bool EFIAPI Allowed(board::PlatformRecoveryProtocol*) { return true; }
  static Status EFIAPI Record(board::PlatformRecoveryProtocol*, board::RecoveryRecord* record) {
    *record = {};
    record->requested = 1;
    std::u16string_view name = u"Kova";
    std::copy(name.begin(), name.end(), record->directory);
    return Status::kSuccess;
  }
  board::PlatformRecoveryProtocol protocol{nullptr, BeforeBoot, Allowed, Record};
};

TEST(RecoveryLoader, IsStartedOnlyWhenItLoaded) {
  test::TestFirmware firmware;
  Recovery recovery;
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &recovery.protocol), Status::kSuccess);
  test::Volume& fixed = firmware.volumes().Add(u"fixed", false);
  test::Volume& stick = firmware.volumes().Add(u"stick", true);
  const std::u16string path = u"\\EFI\\Kova\\Boot\\bootmgfw.efi";
  fixed.WriteFile(path, Bytes{1, 2, 3});
  stick.WriteFile(path, Bytes{1, 2, 3});
  int started = 0;
  firmware.images().Register(fixed.FilePath(path), {[&](efi::Handle, efi::SystemTable*) {
                               ++started;
                               return Status::kSuccess;
                             }});
  EXPECT_EQ(FindRecoveryBootLoader(), Status::kSuccess);
  EXPECT_EQ(started, 1) << "the removable volume is not asked";

  firmware.images().FailLoad(fixed.FilePath(path), Status::kSecurityViolation);
  EXPECT_EQ(FindRecoveryBootLoader(), Status::kSecurityViolation);
  EXPECT_EQ(started, 1);
  UninstallProtocol(handle, &recovery.protocol);
}

TEST(CsmPolicy, TheSaveTakesTheUsersChoiceOrTheSecureBootWish) {
  const struct {
    uint8_t choice;
    std::optional<uint8_t> secure_boot;
    bool force;
    uint8_t at_start;
    uint8_t csm;
    bool option_rom_policy;
    bool drop_defaults;
  } cases[] = {
      {0, 1, false, 1, 2, true, false}, {0, 1, true, 1, 1, true, false},
      {0, 0, false, 2, 1, true, true},  {0, std::nullopt, false, 1, 1, true, false},
      {2, 1, true, 2, 2, false, false},
  };
  for (const auto& c : cases) {
    Bytes setup(459, 0);
    setup[441] = c.choice;
    EXPECT_EQ(ApplyCsmPolicy(setup, c.secure_boot, c.force, c.at_start), c.drop_defaults);
    EXPECT_EQ(setup[442], c.csm);
    EXPECT_EQ(Bytes(setup.begin() + 447, setup.begin() + 452) == (Bytes{0, 5, 5, 2, 5}), c.option_rom_policy);
  }
  // A cached "Setup" too short for the policy is left alone; one that just holds byte 451 is not.
  for (const size_t size : {size_t{300}, size_t{451}}) {
    Bytes short_setup(size, 0x11);
    const Bytes before = short_setup;
    EXPECT_FALSE(ApplyCsmPolicy(short_setup, 1, false, 2));
    EXPECT_EQ(short_setup, before) << size;
  }
  Bytes just_long_enough(452, 0);
  EXPECT_FALSE(ApplyCsmPolicy(just_long_enough, 1, false, 1));
  EXPECT_EQ(just_long_enough[442], 2);
  EXPECT_EQ(just_long_enough[451], 5);
}

class CsmPolicySave : public test::StoreTest {};

// The setup's start arms the policy; the first save then writes the CSM state that the user's "Auto" gives.
TEST_F(CsmPolicySave, TheFirstSaveAfterTheSetupStartsAppliesThePolicyToTheCache) {
  ResetPlatformHooksState();
  Bytes stored(459, 0);
  stored[442] = 2;  // the CSM was off when setup started
  firmware_.variables().Put(u"Setup", test::kSetupGuid, test::kNvBsRt, stored);
  firmware_.variables().Put(u"VgaNotFoundFlag", test::kSetupGuid, test::kNvBsRt, Bytes{1});
  firmware_.variables().Put(u"DefaultBootOrder",
                            {0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}},
                            test::kNvBsRt, Bytes{1, 0});
  BuildCache();
  ASSERT_EQ(Cached(0).size(), 459u);

  ApplyCsmVgaPolicy();
  EXPECT_FALSE(firmware_.variables().Read(u"VgaNotFoundFlag", test::kSetupGuid));
  EXPECT_EQ(Cached(0)[442], 2) << "nothing changes before the save";
  engine::SignalNamedEvent(engine::kBeforeSaveEventGuid);
  const Bytes saved = Cached(0);
  EXPECT_EQ(saved[442], 1);
  EXPECT_EQ(Bytes(saved.begin() + 447, saved.begin() + 452), (Bytes{0, 5, 5, 2, 5}));
  EXPECT_FALSE(firmware_.variables().Read(
      u"DefaultBootOrder", {0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}}));

  // Only the first save of a session.
  Bytes changed = Cached(0);
  changed[442] = 2;
  ASSERT_EQ(engine::CacheSetBytes(0, 0, changed), Status::kSuccess);
  engine::SignalNamedEvent(engine::kBeforeSaveEventGuid);
  EXPECT_EQ(Cached(0)[442], 2);
  ResetPlatformHooksState();
}

// Records what the legacy-placement service was given.
struct Placement {
  static inline std::vector<uint64_t> sizes;
  static inline std::vector<Bytes> copies;
  static Status EFIAPI Place(board::LegacyPlacementProtocol*, const void* data, uint64_t size, uint64_t,
                             board::LegacyPlacement* placed) {
    // Reads all it was given, as a copy would.
    sizes.push_back(size);
    copies.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (placed != nullptr) *placed = {0xF0000, static_cast<uint32_t>(size)};
    return Status::kSuccess;
  }
  board::LegacyPlacementProtocol protocol{nullptr, Place};
};

TEST(LegacyTables, AnAcpi10RootPointerIsPlacedWithItsOwnTwentyBytes) {
  test::TestFirmware firmware;
  ResetPlatformHooksState();
  Placement placement;
  Placement::sizes.clear();
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &placement.protocol), Status::kSuccess);
  efi::Guid acpi20 = efi::kAcpi20TableGuid;
  firmware.InstallConfigurationTable(&acpi20, nullptr);
  // Exactly 20 bytes: reading a 36-byte pointer from it would run past the allocation.
  auto rsdp = std::make_unique<uint8_t[]>(20);
  std::memcpy(rsdp.get(), "RSD PTR ", 8);
  efi::Guid acpi10 = efi::kAcpi10TableGuid;
  firmware.InstallConfigurationTable(&acpi10, rsdp.get());

  EXPECT_EQ(PrepareLegacyTables(), Status::kSuccess);
  ASSERT_GE(Placement::sizes.size(), 2u);
  EXPECT_EQ(Placement::sizes[0], 20u);
  EXPECT_EQ(Placement::sizes[1], 5u);
  ASSERT_TRUE(LastLegacyTablePlacement());
  EXPECT_EQ(LastLegacyTablePlacement()->size, 20u);
  firmware.InstallConfigurationTable(&acpi10, nullptr);
  UninstallProtocol(handle, &placement.protocol);
}

// The board's placement copies the tables into its part of the shadow region, opened for each copy, until the part
// is full; a legacy boot with the CSM on clears the root pointer's copy again.
TEST(LegacyTables, TheBoardsRegionTakesTheTablesInTurnAndALegacyBootClearsTheRootPointer) {
  test::TestFirmware firmware;
  ResetPlatformHooksState();
  test::SimulatedHardware& hardware = firmware.hardware();
  constexpr uint32_t kMtrr = 0x26E;
  constexpr uint64_t kBefore = 0x0505050505050505;
  hardware.SetMsr(kMtrr, kBefore);
  ASSERT_EQ(board::InstallLegacyPlacement({0xEE000, 0x60}), Status::kSuccess);
  std::array<uint8_t, 36> rsdp{};
  for (size_t i = 0; i < rsdp.size(); ++i) rsdp[i] = static_cast<uint8_t>(i + 1);
  std::array<uint8_t, 31> smbios{};
  smbios.fill(0x5A);
  efi::Guid acpi20 = efi::kAcpi20TableGuid;
  efi::Guid smbios_guid = efi::kSmbiosTableGuid;
  firmware.InstallConfigurationTable(&acpi20, rsdp.data());
  firmware.InstallConfigurationTable(&smbios_guid, smbios.data());

  EXPECT_EQ(PrepareLegacyTables(), Status::kSuccess);
  const auto placed = board::LegacyPlacements();
  ASSERT_EQ(placed.size(), 3u);
  const uint32_t addresses[] = {0xEE000, 0xEE030, 0xEE040};
  const uint32_t sizes[] = {36, 5, 31};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placed[i].address, addresses[i]) << i;
    EXPECT_EQ(placed[i].size, sizes[i]) << i;
  }
  const auto memory = [&](uint32_t address) { return hardware.Read8(address); };
  EXPECT_EQ(memory(0xEE000), 1);
  EXPECT_EQ(memory(0xEE023), 36);
  EXPECT_EQ(memory(0xEE030), 'I');
  EXPECT_EQ(memory(0xEE033), '$');
  EXPECT_EQ(memory(0xEE05E), 0x5A);
  // Each copy opened the region and closed it again.
  const auto mtrr_writes = hardware.WritesTo(test::SimulatedHardware::Space::kMsr, kMtrr);
  ASSERT_EQ(mtrr_writes.size(), 6u);
  EXPECT_EQ(mtrr_writes[0].value, 0x1818181818181818u);
  EXPECT_EQ(mtrr_writes[5].value, kBefore);
  ASSERT_TRUE(LastLegacyTablePlacement());
  EXPECT_EQ(LastLegacyTablePlacement()->address, 0xEE000u);

  // The next boot finds the part full: nothing more is written, and the root pointer's placement stays known.
  hardware.ClearLog();
  EXPECT_EQ(PrepareLegacyTables(), Status::kOutOfResources);
  EXPECT_EQ(board::LegacyPlacements().size(), 3u);
  EXPECT_TRUE(hardware.WritesTo(test::SimulatedHardware::Space::kMsr, kMtrr).empty());

  // Before a legacy boot with the CSM off the copy stays; with it on it is cleared, once.
  Bytes setup(459, 0);
  setup[442] = 2;
  firmware.variables().Put(u"Setup", test::kSetupGuid, test::kNvBsRt, setup);
  ClearLegacyShadowRegion();
  EXPECT_EQ(memory(0xEE000), 1);
  setup[442] = 1;
  firmware.variables().Put(u"Setup", test::kSetupGuid, test::kNvBsRt, setup);
  ClearLegacyShadowRegion();
  for (uint32_t address = 0xEE000; address < 0xEE000 + 36; ++address) EXPECT_EQ(memory(address), 0) << address;
  EXPECT_EQ(memory(0xEE030), 'I') << "only the root pointer's copy";
  EXPECT_FALSE(LastLegacyTablePlacement());
  EXPECT_EQ(hardware.LastWrite(test::SimulatedHardware::Space::kMsr, kMtrr), kBefore);

  firmware.InstallConfigurationTable(&acpi20, nullptr);
  firmware.InstallConfigurationTable(&smbios_guid, nullptr);
  board::RemoveLegacyPlacement();
}

// The board's companions answer the policy handlers, and their recovery request finds its loader.
TEST(PlatformServices, TheBoardsCompanionsAnswerTheHandlers) {
  test::TestFirmware firmware;
  EXPECT_EQ(board::InstallPlatformCompanions(), Status::kNotStarted) << "off unless a test asks";
  ASSERT_EQ(board::InstallPlatformCompanions(u"Kova"), Status::kSuccess);
  test::Volume& fixed = firmware.volumes().Add(u"fixed", false);
  const std::u16string path = u"\\EFI\\Kova\\Boot\\bootmgfw.efi";
  fixed.WriteFile(path, Bytes{1, 2, 3});
  int started = 0;
  firmware.images().Register(fixed.FilePath(path), {[&](efi::Handle, efi::SystemTable*) {
                               ++started;
                               return Status::kSuccess;
                             }});
  EXPECT_EQ(PlatformBeforeBootNotify(), Status::kSuccess);
  EXPECT_EQ(PlatformBeforeLaunchNotify(), Status::kSuccess);
  EXPECT_EQ(PlatformAfterLaunchNotify(), Status::kSuccess);
  NotifyPlatformKeyPoll(nullptr, nullptr);
  NotifyPlatformKeyPoll(nullptr, nullptr);
  EXPECT_EQ(FindRecoveryBootLoader(), Status::kSuccess);
  EXPECT_EQ(started, 1);
  const board::CompanionCalls& calls = board::PlatformCompanionCalls();
  EXPECT_EQ(calls.before_boot, 1u);
  EXPECT_EQ(calls.before_launch, 1u);
  EXPECT_EQ(calls.after_launch, 1u);
  EXPECT_EQ(calls.key_polls, 2u);
  board::RemovePlatformCompanions();

  // Without a directory nothing is started.
  ASSERT_EQ(board::InstallPlatformCompanions(u""), Status::kSuccess);
  EXPECT_EQ(FindRecoveryBootLoader(), Status::kSuccess);
  EXPECT_EQ(started, 1);
  board::RemovePlatformCompanions();
}

// With the machine's file the board asks for one cold reset, which the logo stage takes; the start after it finds
// the request answered and asks nothing.
TEST(PlatformServices, AResetAskedOnceIsTakenOnce) {
  test::TestFirmware firmware;
  EXPECT_EQ(board::InstallResetRequest(), Status::kNotStarted);
  firmware.fw_cfg().AddFile("opt/kova/reset-request", Bytes{'\n'});
  ASSERT_EQ(board::InstallResetRequest(), Status::kSuccess);
  ResetRequestHook();
  ASSERT_EQ(firmware.resets().size(), 1u);
  EXPECT_EQ(firmware.resets()[0].type, efi::ResetType::kCold);
  ResetRequestHook();
  EXPECT_EQ(firmware.resets().size(), 1u) << "the request was cleared";
  board::RemovePlatformCompanions();

  ASSERT_EQ(board::InstallResetRequest(), Status::kSuccess);
  ResetRequestHook();
  EXPECT_EQ(firmware.TakeResets().size(), 1u) << "answered: nothing asked again";
  board::RemovePlatformCompanions();
}

TEST(PlatformServices, AbsentServicesLeaveZerosAndCountersStartFromZero) {
  test::TestFirmware firmware;
  uint8_t low = 0xAA;
  bool top = true;
  EXPECT_EQ(ReadPlatformStatusByte(low, top), Status::kNotFound);
  EXPECT_EQ(low, 0);
  EXPECT_FALSE(top);
  EXPECT_EQ(PlatformBeforeLaunchNotify(), Status::kNotFound);

  const efi::Guid counter = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
  IncrementUpdateCounter();
  IncrementUpdateCounter();
  EXPECT_EQ(ReadVariableAs<uint32_t>(u"SetUpdateCountVar", counter).value_or(0), 2u);
}

TEST(LargeScreenLogo, IsBlackedOutAndAShortOrMissingFileGivesNothing) {
  test::TestFirmware firmware;
  const efi::Guid file = {0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};
  EXPECT_FALSE(BlackLargeScreenLogo());
  Bytes image(54 + 12, 0x77);
  firmware.firmware_volume().AddFile(file, efi::fv_file::kRaw, {{efi::section::kRaw, image}});
  const auto black = BlackLargeScreenLogo();
  ASSERT_TRUE(black);
  EXPECT_EQ(Bytes(black->begin(), black->begin() + 54), Bytes(54, 0x77)) << "the header stays";
  EXPECT_EQ(Bytes(black->begin() + 54, black->end()), Bytes(12, 0));
}

TEST(LargeScreenLogo, AShortFileIsNotTouched) {
  test::TestFirmware firmware;
  const efi::Guid file = {0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};
  firmware.firmware_volume().AddFile(file, efi::fv_file::kRaw, {{efi::section::kRaw, Bytes(20, 0x77)}});
  EXPECT_FALSE(BlackLargeScreenLogo());
}

TEST(ProcessorTests, GenerationsAreKnownOnlyOnTheSocketPackage) {
  test::TestFirmware firmware;
  const struct {
    uint32_t eax;
    uint32_t package;
    uint8_t generation;
  } cases[] = {
      {0x00870F10, 2, 5}, {0x00800F82, 2, 2}, {0x00810F10, 2, 3}, {0x00870F10, 1, 255}, {0x00A20F10, 2, 255},
  };
  for (const auto& c : cases) {
    firmware.hardware().SetCpuid(0x80000001, 0, {c.eax, c.package << 28, 0, 0});
    EXPECT_EQ(GetCpuGeneration(), c.generation) << std::hex << c.eax;
  }
  firmware.hardware().SetCpuid(0x80000001, 0, {0x00800F82, 2u << 28, 0, 0});
  EXPECT_TRUE(IsCpuModel800F8());
}

}  // namespace
}  // namespace kova::post
