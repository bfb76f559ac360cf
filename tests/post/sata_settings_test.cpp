#include "post/security/sata_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/board/sata_controller.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using board::SataCommandBlock;
using board::SataControllerInterface;
using board::SataDeviceRecord;

struct Identify {
  uint16_t capabilities = 0x0106;
  uint16_t features = 1 << 6;
  uint16_t security = 1 << 1;
};

// A controller of the platform's SATA driver with its devices linked in, recording the commands it gets.
struct FakeController {
  SataControllerInterface interface {};
  std::vector<SataDeviceRecord> devices;
  std::vector<std::pair<size_t, SataCommandBlock>> commands;

  explicit FakeController(const std::vector<Identify>& identities) : devices(identities.size()) {
    interface.non_data_command = Command;
    board::SataListLink* previous = &interface.devices;
    for (size_t i = 0; i < identities.size(); ++i) {
      SataDeviceRecord& device = devices[i];
      const auto word = [&](size_t index, uint16_t value) {
        device.identify_data[2 * index] = static_cast<uint8_t>(value);
        device.identify_data[2 * index + 1] = static_cast<uint8_t>(value >> 8);
      };
      word(76, identities[i].capabilities);
      word(78, identities[i].features);
      word(128, identities[i].security);
      previous->forward = &device.link;
      device.link.back = previous;
      previous = &device.link;
    }
    previous->forward = &interface.devices;
    interface.devices.back = previous;
  }

  static Status EFIAPI Command(SataControllerInterface* self, SataDeviceRecord* device, SataCommandBlock* block) {
    auto* controller = reinterpret_cast<FakeController*>(self);
    controller->commands.emplace_back(device - controller->devices.data(), *block);
    return Status::kSuccess;
  }
};

TEST(DisableSataSettingsPreservation, OnlyUnlockedSecuredDisksAreTold) {
  TestFirmware firmware;
  FakeController first({
      {},                             // secured, unlocked, supports preservation: told
      {.security = 1 << 1 | 1 << 2},  // locked
      {.security = 0},                // security disabled
      {.capabilities = 0xFFFF},       // no SATA capabilities
      {.features = 0},                // no Software Settings Preservation
  });
  FakeController second(std::vector<Identify>{{.security = 1 << 1 | 1 << 0}});
  efi::Handle a = nullptr, b = nullptr;
  firmware.protocols().InstallProtocolInterface(&a, &SataControllerInterface::kGuid, efi::InterfaceType::kNative,
                                                &first.interface);
  firmware.protocols().InstallProtocolInterface(&b, &SataControllerInterface::kGuid, efi::InterfaceType::kNative,
                                                &second.interface);

  post::DisableSataSettingsPreservation();

  ASSERT_EQ(first.commands.size(), 1u);
  EXPECT_EQ(first.commands[0].first, 0u);
  const SataCommandBlock& command = first.commands[0].second;
  EXPECT_EQ(command.command, 0xEF);
  EXPECT_EQ(command.features, 0x90);
  EXPECT_EQ(command.sector_count[0], 6);
  EXPECT_EQ(command.sector_count[1], 0);
  EXPECT_EQ(second.commands.size(), 1u);
}

TEST(DisableSataSettingsPreservation, NoControllerIsNoWork) {
  TestFirmware firmware;
  post::DisableSataSettingsPreservation();
}

}  // namespace
}  // namespace kova::test
