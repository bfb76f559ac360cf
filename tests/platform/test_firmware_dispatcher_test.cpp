// Publishing a firmware volume image and dispatching its drivers on the test firmware.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/efi/dxe_services.h"
#include "platform/firmware.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kDriver = {0x0B0A0D01, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
constexpr efi::Guid kData = {0x0B0A0D02, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
constexpr uint32_t kVolumeAttributes = 0x00030C06;  // erase polarity 1, as the board's volumes are built

Bytes Section(uint8_t type, const Bytes& data) {
  Bytes section(4);
  efi::CommonSectionHeader header{};
  efi::Store24(header.size, static_cast<uint32_t>(data.size() + 4));
  header.type = type;
  std::memcpy(section.data(), &header, 4);
  section.insert(section.end(), data.begin(), data.end());
  while (section.size() % 4 != 0) section.push_back(0);
  return section;
}

Bytes File(const efi::Guid& name, uint8_t type, const Bytes& sections) {
  efi::FfsFileHeader header{};
  header.name = name;
  header.type = type;
  efi::Store24(header.size, static_cast<uint32_t>(sizeof(header) + sections.size()));
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof(header); ++i) sum = static_cast<uint8_t>(sum + reinterpret_cast<uint8_t*>(&header)[i]);
  header.header_checksum = static_cast<uint8_t>(0 - sum);
  header.file_checksum = efi::kFfsFixedChecksum;
  header.state = 0xF8;
  Bytes file(sizeof(header));
  std::memcpy(file.data(), &header, sizeof(header));
  file.insert(file.end(), sections.begin(), sections.end());
  return file;
}

Bytes Volume(const std::vector<Bytes>& files) {
  Bytes volume(72, 0);
  for (const auto& file : files) {
    while (volume.size() % 8 != 0) volume.push_back(0xFF);
    volume.insert(volume.end(), file.begin(), file.end());
  }
  volume.resize((volume.size() + 4095) / 4096 * 4096, 0xFF);
  efi::FirmwareVolumeHeader header{};
  header.file_system_guid = efi::kFirmwareFileSystem2Guid;
  header.fv_length = volume.size();
  header.signature = efi::kFirmwareVolumeSignature;
  header.attributes = kVolumeAttributes;
  header.header_length = 72;
  header.revision = efi::kFirmwareVolumeRevision;
  std::memcpy(volume.data(), &header, sizeof(header));
  const efi::FvBlockMapEntry map[] = {{static_cast<uint32_t>(volume.size() / 4096), 4096}, {0, 0}};
  std::memcpy(volume.data() + sizeof(header), map, sizeof(map));
  uint16_t sum = 0;
  for (size_t i = 0; i < 72; i += 2) sum = static_cast<uint16_t>(sum + LoadUnaligned<uint16_t>(&volume[i]));
  StoreUnaligned<uint16_t>(&volume[offsetof(efi::FirmwareVolumeHeader, checksum)], static_cast<uint16_t>(0 - sum));
  return volume;
}

TEST_F(FirmwareTest, APublishedVolumeShowsItsFilesAndDispatchStartsItsDrivers) {
  const Bytes pe = {'M', 'Z', 0x90, 0};
  int started = 0;
  firmware.images().RegisterContents(pe, {[&](efi::Handle, efi::SystemTable*) {
                                            ++started;
                                            return Status::kSuccess;
                                          },
                                          Images::Kind::kDriver});
  const Bytes image = Volume({File(kDriver, 7, Section(efi::section::kPe32, pe)),
                              File(kData, 2, Section(efi::section::kFreeformSubtypeGuid, Bytes(20, 0x5A)))});
  auto* dxe = static_cast<efi::DxeServicesTable*>(FindConfigurationTable(efi::DxeServicesTable::kGuid));
  ASSERT_NE(dxe, nullptr);
  efi::Handle handle = nullptr;
  ASSERT_EQ(dxe->process_firmware_volume(image.data(), image.size(), &handle), Status::kSuccess);
  auto* fv = firmware.protocols().Find<efi::FirmwareVolume2Protocol>(handle);
  ASSERT_NE(fv, nullptr);
  void* buffer = nullptr;
  uint64_t size = 0;
  uint32_t authentication = 0;
  ASSERT_EQ(fv->read_section(fv, &kData, efi::section::kFreeformSubtypeGuid, 0, &buffer, &size, &authentication),
            Status::kSuccess);
  EXPECT_EQ(size, 20u);
  firmware.boot_services()->free_pool(buffer);

  EXPECT_EQ(dxe->dispatch(), Status::kSuccess);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(dxe->dispatch(), Status::kNotFound) << "each driver starts once";

  Bytes corrupt = image;
  corrupt[offsetof(efi::FirmwareVolumeHeader, checksum)] ^= 1;
  EXPECT_EQ(dxe->process_firmware_volume(corrupt.data(), corrupt.size(), &handle), Status::kVolumeCorrupted);
}

}  // namespace
}  // namespace kova::test
