#include "post/security/sata_settings.h"

#include "platform/board/sata_controller.h"
#include "platform/protocol.h"

namespace kova::post {
namespace {

using board::SataCommandBlock;
using board::SataDeviceRecord;

constexpr size_t kSataCapabilitiesWord = 76;
constexpr size_t kSataFeaturesSupportedWord = 78;
constexpr uint16_t kSettingsPreservationSupported = 1 << 6;
constexpr size_t kSecurityStatusWord = 128;
constexpr uint16_t kSecurityEnabled = 1 << 1;
constexpr uint16_t kSecurityLocked = 1 << 2;

constexpr uint8_t kSetFeatures = 0xEF;
constexpr uint8_t kDisableSataFeature = 0x90;
constexpr uint16_t kSoftwareSettingsPreservation = 6;

bool KeepsUnlockedStateAcrossReset(const SataDeviceRecord& device) {
  if (device.IdentifyWord(kSataCapabilitiesWord) == 0xFFFF) return false;
  if ((device.IdentifyWord(kSataFeaturesSupportedWord) & kSettingsPreservationSupported) == 0) return false;
  const uint16_t security = device.IdentifyWord(kSecurityStatusWord);
  return (security & kSecurityEnabled) != 0 && (security & kSecurityLocked) == 0;
}

SataDeviceRecord* DeviceOf(board::SataListLink* link) {
  return reinterpret_cast<SataDeviceRecord*>(reinterpret_cast<uint8_t*>(link) - offsetof(SataDeviceRecord, link));
}

}  // namespace

void DisableSataSettingsPreservation() {
  for (const efi::Handle handle : LocateHandles<board::SataControllerInterface>()) {
    auto* controller = HandleProtocol<board::SataControllerInterface>(handle);
    if (!controller || !controller->non_data_command) continue;
    board::SataListLink* head = &controller->devices;
    for (board::SataListLink* link = head->forward; link && link != head; link = link->forward) {
      SataDeviceRecord* device = DeviceOf(link);
      if (!KeepsUnlockedStateAcrossReset(*device)) continue;
      SataCommandBlock command{};
      command.features = kDisableSataFeature;
      command.SetSectorCount(kSoftwareSettingsPreservation);
      command.command = kSetFeatures;
      controller->non_data_command(controller, device, &command);
    }
  }
}

}  // namespace kova::post
