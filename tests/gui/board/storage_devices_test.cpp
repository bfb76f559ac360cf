// The storage list of the board information over simulated drives, controllers and straps.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/board/board_info.h"
#include "platform/board/board_information.h"
#include "platform/efi/block_io.h"
#include "platform/efi/device_path.h"
#include "platform/efi/pci_io.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

// A drive as the SATA driver reports it.
struct Drive {
  // The protocol must stay the first member: the firmware hands its address to WhichIde and
  // Identify, which cast that pointer straight back to the Drive around it.
  efi::DiskInfoProtocol protocol{};
  uint32_t channel = 0;
  uint32_t device = 0;
  // IDENTIFY data is 256 words of 16 bits, zeroed here so that a test sets only the words its case
  // depends on.
  std::vector<uint8_t> identify = std::vector<uint8_t>(512, 0);
  std::vector<uint8_t> path;

  // Words are stored low byte first, as ATA data arrives in memory.
  void Word(size_t index, uint16_t value) {
    identify[2 * index] = static_cast<uint8_t>(value);
    identify[2 * index + 1] = static_cast<uint8_t>(value >> 8);
  }
  // The model sits in words 27 to 46, padded with spaces or cut to 40 characters. ATA strings put
  // the first character of each pair in the high byte, so "KO" becomes 0x4B4F and lies in memory
  // as 4F 4B.
  void Model(std::string model) {
    model.resize(40, ' ');
    for (size_t i = 0; i < 20; ++i) Word(27 + i, static_cast<uint16_t>(model[2 * i] << 8 | model[2 * i + 1]));
  }
};

Status EFIAPI WhichIde(efi::DiskInfoProtocol* self, uint32_t* channel, uint32_t* device) {
  const auto* drive = reinterpret_cast<Drive*>(self);
  *channel = drive->channel;
  *device = drive->device;
  return Status::kSuccess;
}

Status EFIAPI Identify(efi::DiskInfoProtocol* self, void* data, uint32_t* size) {
  const auto* drive = reinterpret_cast<Drive*>(self);
  // A short buffer gets no data, only the size it would need, so a caller can ask again with
  // enough room.
  if (*size < drive->identify.size()) {
    *size = static_cast<uint32_t>(drive->identify.size());
    return Status::kBufferTooSmall;
  }
  std::copy(drive->identify.begin(), drive->identify.end(), static_cast<uint8_t*>(data));
  return Status::kSuccess;
}

// Configuration bytes behind the root bridge, by bus, device, function and register.
std::map<uint64_t, uint8_t>* TheConfiguration = nullptr;

// One byte is stored whatever width and count the caller passes, so configuration has to be read a
// byte at a time.
Status EFIAPI ConfigRead(efi::PciRootBridgeIoProtocol*, efi::PciIoWidth, uint64_t address, uint64_t, void* buffer) {
  // A register that no test filled in reads as 0xFF, which is what a PCI bus returns when no
  // device answers.
  const auto found = TheConfiguration->find(address);
  *static_cast<uint8_t*>(buffer) = found == TheConfiguration->end() ? 0xFF : found->second;
  return Status::kSuccess;
}

// The register takes the low byte, then function, device and bus one byte each, the layout that
// the root bridge protocol expects: bridge 8.3, register 0x19 is 0x00080319.
constexpr uint64_t Config(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset) {
  return uint64_t{bus} << 24 | uint64_t{device} << 16 | uint64_t{function} << 8 | offset;
}

// The fixture's members back everything the firmware is given a pointer to, so they live as long
// as the test. SetUp describes one working board, and each test then adds drives or takes one
// condition away.
class StorageList : public ::testing::Test {
 protected:
  void SetUp() override {
    TheConfiguration = &configuration_;
    bridge_.pci.read = ConfigRead;
    efi::Handle handle = nullptr;
    ASSERT_EQ(firmware_.protocols().InstallProtocolInterface(&handle, &efi::PciRootBridgeIoProtocol::kGuid,
                                                             efi::InterfaceType::kNative, &bridge_),
              Status::kSuccess);
    chipset_record_.bridge_index = 5;  // bridge 1.1
    chipset_.record = &chipset_record_;
    handle = nullptr;
    ASSERT_EQ(firmware_.protocols().InstallProtocolInterface(&handle, &board::ChipsetBridgeProtocol::kGuid,
                                                             efi::InterfaceType::kNative, &chipset_),
              Status::kSuccess);
    // A desktop processor whose SATA controller sits behind bridge 8.3.
    firmware_.hardware().SetCpuid(0x80000001, 0, {0x00870F10, 2u << 28, 0, 0});
    // Register 0x19 of a bridge is its secondary bus number. Bus 4 here is why the next line
    // describes the controller at 4.0.0, whose register 0x0A is the subclass: 6 for SATA, 1 for
    // IDE.
    configuration_[Config(0, 8, 3, 0x19)] = 4;
    configuration_[Config(4, 0, 0, 0x0A)] = 6;                           // AHCI
    // This bridge is read through memory-mapped configuration, 4096 bytes a function: device 1,
    // function 1 is number 1 * 8 + 1 = 9, so its register 0x19 is at 0xF8009019. The 7 must match
    // the bus in the next line.
    firmware_.hardware().SetMemory(0xF8000000 + 9 * 4096 + 0x19, 7, 1);  // bridge 1.1's secondary bus
    configuration_[Config(7, 0, 1, 0x0A)] = 1;                           // the chipset's controller in IDE mode
    firmware_.hardware().SetMemory(0xFED8173E, 0, 1);                    // the M.2 slot takes its shared port
    firmware_.hardware().SetMemory(0xFED816D2, 0, 1);
  }

  // Each drive gets a handle of its own carrying both its disk information and its device path, so
  // the list can tie the two together.
  Drive& AddDrive(uint8_t pci_device, uint8_t pci_function, uint32_t channel, uint32_t device, bool sata = true) {
    // Drives are allocated one by one because the firmware keeps pointers to them; growing a
    // vector of plain drives would move them.
    auto& drive = *drives_.emplace_back(std::make_unique<Drive>());
    drive.protocol.which_ide = WhichIde;
    drive.protocol.identify = Identify;
    drive.channel = channel;
    drive.device = device;
    // A PCI node of a device path is six bytes long and names the function before the device.
    drive.path = {1, 1, 6, 0, pci_function, pci_device};
    const auto port = static_cast<uint8_t>(channel), multiplier = static_cast<uint8_t>(device);
    // The SATA node holds port, port multiplier and logical unit as 16-bit values, low byte first.
    if (sata) drive.path.insert(drive.path.end(), {3, 0x12, 10, 0, port, 0, multiplier, 0, 0, 0});
    // The end node closes the path. All nodes have to be in place before the install below, as a
    // later insert could move the bytes that path.data() points to.
    drive.path.insert(drive.path.end(), {0x7F, 0xFF, 4, 0});
    efi::Handle handle = nullptr;
    EXPECT_EQ(firmware_.protocols().InstallMultiple(&handle, {{&efi::DiskInfoProtocol::kGuid, &drive.protocol},
                                                              {&efi::DevicePathProtocol::kGuid, drive.path.data()}}),
              Status::kSuccess);
    return drive;
  }

  // Entries count from zero while labels count from one: entry 4 is SATA6G_5, and entry 6 is the
  // M.2 slot.
  std::u16string Entry(uint8_t n) { return std::u16string(gui::GetBoardInfoProvider().get_storage_record(n)); }
  static std::u16string Row(std::u16string_view label, std::u16string_view value) {
    return std::u16string(gui::kLabelColour) + std::u16string(label) + std::u16string(gui::kValueColour) +
           std::u16string(value);
  }

  TestFirmware firmware_;
  efi::PciRootBridgeIoProtocol bridge_{};
  board::ChipsetBridgeRecord chipset_record_{};
  board::ChipsetBridgeProtocol chipset_{};
  std::map<uint64_t, uint8_t> configuration_;
  std::vector<std::unique_ptr<Drive>> drives_;
};

TEST_F(StorageList, DrivesAreNamedOnTheBoardsPortsByTheirControllerAndMode) {
  Drive& ssd = AddDrive(8, 3, 0, 0);  // the processor's port 0
  ssd.Model("KOVA SSD 500");
  // Bit 10 of word 83 announces 48-bit addressing, which makes words 100 to 103 the sector count,
  // lowest word first: 0x3A386030 sectors become 0x6030, 0x3A38, 0, 0. Sizes are shown in decimal
  // gigabytes, hence 500.1GB.
  ssd.Word(83, 1u << 10);
  const uint64_t sectors = 976773168;  // 500107862016 bytes
  for (int i = 0; i < 4; ++i) ssd.Word(100 + i, static_cast<uint16_t>(sectors >> (16 * i)));
  Drive& m2 = AddDrive(8, 3, 5, 0);  // the port that the M.2 slot shares
  m2.Model("KOVA NVME");
  m2.Word(60, 0x0000);
  // Without that bit the count comes from words 60 and 61: 0x00100000 sectors are 536870912 bytes,
  // shown as 0.5GB.
  m2.Word(61, 0x0010);                    // 1048576 sectors of 512 bytes
  Drive& optical = AddDrive(1, 3, 1, 0);  // the chipset's IDE channel 1: port 2, labelled the second
  optical.Model("KOVA DVD-RW");
  // Bit 15 of word 0 marks a packet device, which is listed as ATAPI with no capacity.
  optical.Word(0, 0x8580);
  // In IDE mode the port is twice the channel plus the device: 3 * 2 + 1 = 7 here, and 1 * 2 + 0 =
  // 2 for the optical drive.
  AddDrive(1, 3, 3, 1).Model("PORT SEVEN");           // chipset port 7 has no entry
  AddDrive(8, 3, 1, 0, false).Model("NO SATA NODE");  // a path without a SATA node is no SATA drive

  gui::BuildStorageDeviceList();
  EXPECT_EQ(Entry(4), Row(u"SATA6G_5: ", u"KOVA SSD 500 (500.1GB)"));
  EXPECT_EQ(Entry(6), Row(u"M.2: ", u"KOVA NVME (0.5GB)"));
  EXPECT_EQ(Entry(1), Row(u"SATA6G_2: ", u"KOVA DVD-RW ATAPI"));
  // The remaining entries keep their label with N/A, which also shows that neither of the last two
  // drives slipped onto a neighbouring port.
  for (const uint8_t n : {0, 2, 3, 5})
    EXPECT_EQ(Entry(n), Row(u"SATA6G_" + std::u16string(1, u'1' + n) + u": ", u"N/A"));
}

// The two conditions are broken one at a time, with the same drive attached throughout: first the
// bridge is missing on the known processor, then the bridge is back and the processor differs.
TEST_F(StorageList, AnotherProcessorOrAMissingChipsetBridgeLeavesTheEntriesAsTheyAre) {
  AddDrive(1, 3, 0, 0).Model("CHIPSET DISK");
  chipset_record_.bridge_index = board::ChipsetBridgeRecord::kNoBridge;
  gui::BuildStorageDeviceList();
  for (uint8_t n = 0; n < 6; ++n) EXPECT_TRUE(Entry(n).ends_with(u"N/A")) << int{n};
  // Only the first value, the processor's signature, differs from the one in SetUp.
  firmware_.hardware().SetCpuid(0x80000001, 0, {0x00A20F10, 2u << 28, 0, 0});
  chipset_record_.bridge_index = 5;
  gui::BuildStorageDeviceList();
  EXPECT_EQ(Entry(0), Row(u"SATA6G_1: ", u"N/A"));
  EXPECT_EQ(Entry(6), Row(u"M.2: ", u"N/A"));
}

}  // namespace
}  // namespace kova::test
