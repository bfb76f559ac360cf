#pragma once
// The driver-execution services a board calls to publish a firmware volume and start its drivers: the DXE services
// table in the configuration table, with ProcessFirmwareVolume (which reads a real volume image: header, files and
// sections) and Dispatch (which loads and starts each driver file whose PE32 section is a registered test image).
// The memory and I/O space services answer EFI_UNSUPPORTED.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "common/bytes.h"
#include "platform/efi/dxe_services.h"
#include "tests/firmware/firmware_volume.h"

namespace kova::test {

class Images;
class Pool;
class ProtocolDatabase;

class Dispatcher {
 public:
  Dispatcher(Pool& pool, ProtocolDatabase& protocols, Images& images);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  efi::DxeServicesTable* table() { return &table_; }
  void SetFirmwareImage(efi::Handle image) { firmware_image_ = image; }

  Status ProcessFirmwareVolume(const void* header, uint64_t size, efi::Handle* handle);
  Status Dispatch();
  // The volumes made known so far, in order.
  const std::list<std::unique_ptr<FirmwareVolume>>& volumes() const { return volumes_; }
  // The PE32 section of a file in one of them, named by its device path.
  std::optional<Bytes> ReadImage(ByteView device_path) const;

 private:
  Pool& pool_;
  ProtocolDatabase& protocols_;
  Images& images_;
  efi::DxeServicesTable table_{};
  efi::Handle firmware_image_ = nullptr;
  std::list<std::unique_ptr<FirmwareVolume>> volumes_;
  std::set<std::pair<const FirmwareVolume*, size_t>> dispatched_;
};

// Reads the files and sections of a firmware volume image; empty when its header is not sound.
std::optional<std::vector<FirmwareVolume::File>> ParseFirmwareVolume(ByteView image, efi::Guid* name);

}  // namespace kova::test
