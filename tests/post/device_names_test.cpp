#include "post/boot/device_names.h"

#include <gtest/gtest.h>

#include "engine/hii/hii_protocols.h"
#include "kova/string_ids.h"
#include "platform/efi/block_io.h"
#include "platform/efi/file.h"
#include "platform/efi/pci_io.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/drive_names.h"
#include "tests/firmware/test_firmware.h"
#include "tests/post/own_strings.h"

namespace kova::post {
namespace {

namespace paths = test::device_paths;
namespace dp = efi::device_path;

Bytes Root() { return paths::Node(dp::kTypeAcpi, 1, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0}); }
Bytes Path(std::initializer_list<Bytes> nodes) {
  Bytes all;
  for (const Bytes& node : nodes) all.insert(all.end(), node.begin(), node.end());
  return paths::Append(all, {});
}
Bytes Usb(uint8_t port) { return paths::Node(dp::kTypeMessaging, dp::kMessagingUsb, {port, 0}); }
Bytes Sata(uint8_t port) { return paths::Node(dp::kTypeMessaging, dp::kMessagingSata, {port, 0, 0xFF, 0xFF, 0, 0}); }
Bytes Atapi(uint8_t secondary, uint8_t slave) {
  return paths::Node(dp::kTypeMessaging, dp::kMessagingAtapi, {secondary, slave, 0, 0});
}

class DeviceNames : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterOwnStrings(firmware_, {{strings::kPrimaryMaster, u"Primary Master"},
                                         {strings::kPrimarySlave, u"Primary Slave"},
                                         {strings::kSataPort, u"SATA %d"},
                                         {strings::kUsbPortDevice, u"USB %d"},
                                         {strings::kMacAddress, u"Mac: %a"},
                                         {strings::kUsbSataDevice, u"USB SATA Device %d"}});
  }
  void TearDown() override { engine::SetOwnHiiHandle(nullptr); }

  test::TestFirmware firmware_;
};

TEST_F(DeviceNames, TheLastKnownMessagingNodeNamesTheDevice) {
  efi::HddInfo sata_drives[1] = {};
  sata_drives[0].identify_drive[0][76] = 0x0006;
  Bytes mac_payload(33, 0);
  const uint8_t address[] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  std::copy(std::begin(address), std::end(address), mac_payload.begin());
  const struct {
    Bytes path;
    uint16_t bbs_index;
    std::span<const efi::HddInfo> hdd;
    std::optional<std::u16string> name;
  } cases[] = {
      {Path({Root(), paths::Pci(0x14, 0), Usb(3)}), 0, {}, u"USB 3"},
      {Path({Root(), Usb(3), Sata(1)}), 0, {}, u"USB SATA Device 1"},
      {Path({Root(), paths::Node(dp::kTypeMessaging, 11, mac_payload)}), 0, {}, u"Mac: 52:54:00:12:34:56"},
      {Path({Root(), Atapi(0, 1)}), 1, sata_drives, u"SATA 1"},
      {Path({Root(), Atapi(0, 1)}), 0, sata_drives, u"Primary Slave"},  // no entry 0
      {Path({Root(), Atapi(0, 1)}), 3, sata_drives, u"Primary Slave"},  // past the table
      {Path({Root(), Atapi(0, 0)}), 1, {}, u"Primary Master"},
      {Path({Root(), paths::Pci(1, 0)}), 0, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceNameOfPath(c.path, c.bbs_index, c.hdd), c.name);
}

TEST_F(DeviceNames, AShortTextHasEachNodeInBriefAndFilePathsWithinTheirNode) {
  test::Volume& disk = firmware_.volumes().Add(u"disk", false);
  EXPECT_EQ(DevicePathToShortText(disk.partition_path()),
            u"PCI(1F|2)\\DevicePath(Type 3, SubType 12)HD(Part1,Sig0000004B)");
  // A file name that fills its node without a terminator.
  const Bytes file = paths::Node(dp::kTypeMedia, dp::kMediaFilePath, {'a', 0, 'b', 0});
  EXPECT_EQ(DevicePathToShortText(Path({Root(), file})), u"ab");
  EXPECT_EQ(DevicePathToShortText(Path({Root(), paths::Node(dp::kTypeMessaging, dp::kMessagingUsb, {2, 1})})),
            u"USB(2,1)\\");
}

// A disk behind a controller whose identity, channel and slot-status bytes a case chooses.
class SataPorts : public ::testing::Test {
 protected:
  struct Controller {
    efi::PciIoProtocol pci{};
    uint32_t id = 0;
  };
  struct Disk {
    efi::DiskInfoProtocol info{};
    uint32_t channel = 0;
    uint32_t device = 0;
  };
  static Status EFIAPI ReadConfig(efi::PciIoProtocol* self, efi::PciIoWidth, uint32_t, uint64_t, void* buffer) {
    *static_cast<uint32_t*>(buffer) = reinterpret_cast<Controller*>(self)->id;
    return Status::kSuccess;
  }
  static Status EFIAPI WhichIde(efi::DiskInfoProtocol* self, uint32_t* channel, uint32_t* device) {
    *channel = reinterpret_cast<Disk*>(self)->channel;
    *device = reinterpret_cast<Disk*>(self)->device;
    return Status::kSuccess;
  }

  uint16_t PortOf(uint8_t pci_device, uint8_t pci_function, uint32_t id, Bytes link, uint32_t channel,
                  uint32_t device = 0) {
    Controller controller;
    controller.pci.pci.read = ReadConfig;
    controller.id = id;
    Disk disk;
    disk.info.which_ide = WhichIde;
    disk.channel = channel;
    disk.device = device;
    const Bytes controller_path = Path({Root(), paths::Pci(pci_device, pci_function)});
    const Bytes disk_path = Path({Root(), paths::Pci(pci_device, pci_function), link});
    efi::BootServices* boot = firmware_.boot_services();
    efi::Handle controller_handle = nullptr;
    efi::Handle disk_handle = nullptr;
    boot->install_protocol_interface(&controller_handle, &efi::DevicePathProtocol::kGuid, efi::InterfaceType::kNative,
                                     const_cast<uint8_t*>(controller_path.data()));
    boot->install_protocol_interface(&controller_handle, &efi::PciIoProtocol::kGuid, efi::InterfaceType::kNative,
                                     &controller.pci);
    boot->install_protocol_interface(&disk_handle, &efi::DevicePathProtocol::kGuid, efi::InterfaceType::kNative,
                                     const_cast<uint8_t*>(disk_path.data()));
    boot->install_protocol_interface(&disk_handle, &efi::DiskInfoProtocol::kGuid, efi::InterfaceType::kNative,
                                     &disk.info);
    const uint16_t port = GetSataPortNumber(disk_handle);
    boot->uninstall_protocol_interface(disk_handle, &efi::DiskInfoProtocol::kGuid, &disk.info);
    boot->uninstall_protocol_interface(disk_handle, &efi::DevicePathProtocol::kGuid,
                                       const_cast<uint8_t*>(disk_path.data()));
    boot->uninstall_protocol_interface(controller_handle, &efi::PciIoProtocol::kGuid, &controller.pci);
    boot->uninstall_protocol_interface(controller_handle, &efi::DevicePathProtocol::kGuid,
                                       const_cast<uint8_t*>(controller_path.data()));
    return port;
  }

  test::TestFirmware firmware_;
};

TEST_F(SataPorts, TheControllerAndChannelGiveThePortOrTheM2Slot) {
  const Bytes sata = Sata(0);
  const Bytes nvme = paths::Node(dp::kTypeMessaging, dp::kMessagingNvme, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(PortOf(0, 1, 0x43B51022, sata, 2), 4) << "chipset SATA, channel 2";
  EXPECT_EQ(PortOf(0, 1, 0x43B51022, sata, 8), kUnknownPort) << "a channel past the table";
  EXPECT_EQ(PortOf(0x11, 0, 0x79011022, sata, 1), kM2Port) << "both slot bytes clear";
  EXPECT_EQ(PortOf(0x11, 0, 0x79011022, sata, 0), 4);
  firmware_.hardware().SetMemory(0xFED81676, 0x01, 1);
  EXPECT_EQ(PortOf(0x11, 0, 0x79011022, sata, 1), 5) << "the slot is wired to SATA";
  EXPECT_EQ(PortOf(0x1F, 2, 0x12345678, sata, 1), kUnknownPort) << "another controller";
  EXPECT_EQ(PortOf(0, 1, 0x43B51022, nvme, 0), kUnknownPort);
  EXPECT_EQ(PortOf(0, 2, 0, Atapi(1, 0), 1, 0), 1) << "IDE mode";
  EXPECT_EQ(PortOf(0, 5, 0, Atapi(1, 1), 1, 1), kUnknownPort) << "IDE index 7 is past the table";
}

TEST(DriveNames, AnOptionIsNamedByItsDriveOrSaidToBeMissing) {
  test::TestFirmware firmware;
  test::Volume& disk = firmware.volumes().Add(u"disk", false);
  Bytes short_path(disk.partition_path().end() - 42 - 4, disk.partition_path().end());
  // The test disk has no Disk Info and no driver that names it: the name stays as it is.
  EXPECT_EQ(BuildBootOptionDriveName(short_path, u"Debian"), u"Debian");
  // A partition that no volume has keeps its name.
  Bytes elsewhere = short_path;
  elsewhere[4] = 7;  // partition number
  EXPECT_FALSE(BuildBootOptionDriveName(elsewhere, u"Debian"));
  // Only a partition is expanded, as the launch expands it: the name and the boot agree on the drive.
  auto* block_io = HandleProtocol<efi::BlockIoProtocol>(disk.partition_handle());
  ASSERT_NE(block_io, nullptr);
  block_io->media->logical_partition = false;
  EXPECT_FALSE(BuildBootOptionDriveName(short_path, u"Debian"));
  block_io->media->logical_partition = true;
  // The partition is there, its file system is not.
  auto* fs = HandleProtocol<efi::SimpleFileSystemProtocol>(disk.partition_handle());
  ASSERT_NE(fs, nullptr);
  firmware.boot_services()->uninstall_protocol_interface(disk.partition_handle(), &efi::SimpleFileSystemProtocol::kGuid,
                                                         fs);
  EXPECT_EQ(BuildBootOptionDriveName(short_path, u"Debian"), u"Debian (Drive not present)");
  efi::Handle partition = disk.partition_handle();
  firmware.boot_services()->install_protocol_interface(&partition, &efi::SimpleFileSystemProtocol::kGuid,
                                                       efi::InterfaceType::kNative, fs);
}

}  // namespace
}  // namespace kova::post
