// The devices, protocol database and images of the test firmware.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kWidget = {0x1F2E3D4C, 0x5B6A, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF0}};

TEST(TestFirmwareConsole, WritingTheBottomRightCellScrolls) {
  TestFirmware firmware;
  auto* out = firmware.system_table()->con_out;
  uint64_t columns = 0, rows = 0;
  EXPECT_EQ(out->query_mode(out, 1, &columns, &rows), Status::kUnsupported);
  ASSERT_EQ(out->query_mode(out, 2, &columns, &rows), Status::kSuccess);
  EXPECT_EQ(columns, 100u);
  EXPECT_EQ(rows, 31u);
  out->set_attribute(out, efi::text::Attribute(efi::text::kYellow, efi::text::kBlue));
  out->output_string(out, u"top\r\n");
  out->set_cursor_position(out, 79, 24);
  out->output_string(out, u"Z");
  EXPECT_EQ(firmware.console().Row(23).back(), u'Z');  // the last row moved up by one
  EXPECT_EQ(firmware.console().Row(0), u"");           // and "top" scrolled away
  EXPECT_EQ(firmware.console().At(79, 23).attribute, 0x1E);
  EXPECT_EQ(firmware.console().cursor_row(), 24);
  EXPECT_EQ(firmware.console().cursor_column(), 0);
}

TEST(TestFirmwareDisplay, ModesAreOvmfsAndBltMovesPixels) {
  TestFirmware firmware;
  auto& display = firmware.display();
  auto* gop = display.protocol();
  EXPECT_EQ(display.width(), 1280u);
  efi::GraphicsOutputModeInformation* info = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(gop->query_mode(gop, 6, &size, &info), Status::kSuccess);
  EXPECT_EQ(info->horizontal_resolution, 1024u);
  EXPECT_EQ(info->vertical_resolution, 600u);
  firmware.boot_services()->free_pool(info);
  ASSERT_EQ(gop->set_mode(gop, 7), Status::kSuccess);
  EXPECT_EQ(display.height(), 768u);

  efi::BltPixel red = {0, 0, 0xFF, 0};
  ASSERT_EQ(gop->blt(gop, &red, efi::BltOperation::kVideoFill, 0, 0, 10, 10, 4, 4, 0), Status::kSuccess);
  ASSERT_EQ(gop->blt(gop, nullptr, efi::BltOperation::kVideoToVideo, 10, 10, 12, 12, 4, 4, 0), Status::kSuccess);
  EXPECT_EQ(display.Pixel(15, 15), red);
  EXPECT_EQ(display.Pixel(11, 15), (efi::BltPixel{0, 0, 0, 0}));
  efi::BltPixel read[2];
  ASSERT_EQ(gop->blt(gop, read, efi::BltOperation::kVideoToBltBuffer, 9, 10, 0, 0, 2, 1, 0), Status::kSuccess);
  EXPECT_EQ(read[1], red);
  EXPECT_EQ(gop->blt(gop, &red, efi::BltOperation::kVideoFill, 0, 0, 1020, 0, 5, 1, 0), Status::kInvalidParameter);

  // A display that a driver brings up when its controller is connected.
  display.Uninstall();
  firmware.protocols().OnConnect(display.handle(), [&] { display.Install(); });
  void* found = nullptr;
  EXPECT_EQ(firmware.boot_services()->locate_protocol(&efi::GraphicsOutputProtocol::kGuid, nullptr, &found),
            Status::kNotFound);
  ASSERT_EQ(firmware.boot_services()->connect_controller(display.handle(), nullptr, nullptr, true), Status::kSuccess);
  EXPECT_EQ(firmware.boot_services()->locate_protocol(&efi::GraphicsOutputProtocol::kGuid, nullptr, &found),
            Status::kSuccess);
  EXPECT_EQ(found, gop);
}

TEST(TestFirmwareKeyboard, AKeyScheduledDuringAWaitEndsIt) {
  TestFirmware firmware;
  auto* in = firmware.system_table()->con_in;
  firmware.events().At(250, [&] { firmware.keyboard().PressScan(efi::scan::kF2); });
  uint64_t index = 0;
  ASSERT_EQ(firmware.boot_services()->wait_for_event(1, &in->wait_for_key, &index), Status::kSuccess);
  EXPECT_EQ(firmware.events().NowMilliseconds(), 250u);
  efi::InputKey key{};
  ASSERT_EQ(in->read_key_stroke(in, &key), Status::kSuccess);
  EXPECT_EQ(key.scan_code, efi::scan::kF2);
  EXPECT_EQ(in->read_key_stroke(in, &key), Status::kNotReady);

  // The plain protocol gives Ctrl+b as its control character; the extended one keeps 'b' and the state.
  firmware.keyboard().Press(0, u'b', efi::kLeftControlPressed | efi::kLeftAltPressed);
  firmware.keyboard().Press(0, u'b', efi::kLeftControlPressed | efi::kLeftAltPressed);
  ASSERT_EQ(in->read_key_stroke(in, &key), Status::kSuccess);
  EXPECT_EQ(key.unicode_char, 0x02);
  auto* ex = firmware.keyboard().extended();
  efi::KeyData data{};
  ASSERT_EQ(ex->read_key_stroke_ex(ex, &data), Status::kSuccess);
  EXPECT_EQ(data.key.unicode_char, u'b');
  EXPECT_EQ(data.key_state.key_shift_state, 0x80000028u);
}

Status EFIAPI NotRun(efi::Handle, efi::SystemTable*) { return Status::kSuccess; }

TEST(TestFirmwareImages, AnImageLoadsFromAFileAndExitReturnsToStartImage) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  Volume& usb = firmware.volumes().Add(u"USB", true);
  const Bytes contents = {'M', 'Z', 1, 2, 3};
  usb.WriteFile(u"\\EFI\\BOOT\\BOOTX64.EFI", contents);
  bool ran_past_exit = false;
  firmware.images().RegisterContents(contents, {[&](efi::Handle image, efi::SystemTable* table) {
                                       table->boot_services->exit(image, Status::kAborted, 0, nullptr);
                                       ran_past_exit = true;
                                       return Status::kSuccess;
                                     }});
  Bytes path = usb.FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  efi::Handle image = nullptr;
  ASSERT_EQ(bs->load_image(false, firmware.image_handle(), reinterpret_cast<efi::DevicePathProtocol*>(path.data()),
                           nullptr, 0, &image),
            Status::kSuccess);
  auto* loaded = firmware.images().LoadedImage(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->device_handle, usb.partition_handle());
  EXPECT_EQ(bs->start_image(image, nullptr, nullptr), Status::kAborted);
  EXPECT_FALSE(ran_past_exit);
  EXPECT_FALSE(firmware.images().IsLoaded(image));

  // With the boot policy, the drive itself names its removable-media boot file.
  Bytes drive = usb.disk_path();
  ASSERT_EQ(bs->load_image(true, firmware.image_handle(), reinterpret_cast<efi::DevicePathProtocol*>(drive.data()),
                           nullptr, 0, &image),
            Status::kSuccess);
  EXPECT_EQ(bs->unload_image(image), Status::kSuccess);
  EXPECT_EQ(bs->load_image(false, firmware.image_handle(), reinterpret_cast<efi::DevicePathProtocol*>(drive.data()),
                           nullptr, 0, &image),
            Status::kNotFound);

  Bytes missing = usb.FilePath(u"\\nothing.efi");
  EXPECT_EQ(bs->load_image(false, firmware.image_handle(), reinterpret_cast<efi::DevicePathProtocol*>(missing.data()),
                           nullptr, 0, &image),
            Status::kNotFound);
  const uint8_t garbage[] = {1, 2};
  EXPECT_EQ(bs->load_image(false, firmware.image_handle(), nullptr, const_cast<uint8_t*>(garbage), 2, &image),
            Status::kLoadError);
  (void)NotRun;
}

std::vector<int>* g_calls = nullptr;
void EFIAPI Arrived(efi::Event, void*) { g_calls->push_back(1); }

TEST(TestFirmwareProtocols, NotifyEventsHearOfEachNewInterfaceOnce) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  std::vector<int> calls;
  g_calls = &calls;
  efi::Event event = nullptr;
  ASSERT_EQ(bs->create_event(efi::kEvtNotifySignal, efi::kTplCallback, Arrived, nullptr, &event), Status::kSuccess);
  void* registration = nullptr;
  ASSERT_EQ(bs->register_protocol_notify(&kWidget, event, &registration), Status::kSuccess);
  int first = 1, second = 2;
  efi::Handle a = nullptr, b = nullptr;
  bs->install_protocol_interface(&a, &kWidget, efi::InterfaceType::kNative, &first);
  bs->install_protocol_interface(&b, &kWidget, efi::InterfaceType::kNative, &second);
  EXPECT_EQ(calls.size(), 2u);
  void* interface = nullptr;
  EXPECT_EQ(bs->locate_protocol(&kWidget, registration, &interface), Status::kSuccess);
  EXPECT_EQ(interface, &first);
  EXPECT_EQ(bs->locate_protocol(&kWidget, registration, &interface), Status::kSuccess);
  EXPECT_EQ(interface, &second);
  EXPECT_EQ(bs->locate_protocol(&kWidget, registration, &interface), Status::kNotFound);
  EXPECT_EQ(bs->install_protocol_interface(&a, &kWidget, efi::InterfaceType::kNative, &first),
            Status::kInvalidParameter);

  uint64_t size = 0;
  EXPECT_EQ(bs->locate_handle(efi::LocateSearchType::kByProtocol, &kWidget, nullptr, &size, nullptr),
            Status::kBufferTooSmall);
  EXPECT_EQ(size, 2 * sizeof(efi::Handle));
  bs->uninstall_protocol_interface(a, &kWidget, &first);
  bs->uninstall_protocol_interface(b, &kWidget, &second);
  EXPECT_FALSE(firmware.protocols().IsHandle(a));
  bs->close_event(event);
}

TEST(TestFirmwareProtocols, LocateDevicePathFindsTheLongestMatch) {
  TestFirmware firmware;
  Volume& disk = firmware.volumes().Add(u"DATA", false);
  Bytes path = disk.FilePath(u"\\a.txt");
  auto* remaining = reinterpret_cast<efi::DevicePathProtocol*>(path.data());
  efi::Handle device = nullptr;
  ASSERT_EQ(firmware.boot_services()->locate_device_path(&efi::BlockIoProtocol::kGuid, &remaining, &device),
            Status::kSuccess);
  EXPECT_EQ(device, disk.partition_handle());
  EXPECT_EQ(remaining->type, efi::device_path::kTypeMedia);
  EXPECT_EQ(remaining->sub_type, efi::device_path::kMediaFilePath);
}

TEST(TestFirmwareFiles, FilesAreCreatedWrittenListedAndDeleted) {
  TestFirmware firmware;
  Volume& usb = firmware.volumes().Add(u"STICK", true);
  usb.WriteFile(u"\\old.txt", Bytes{'x'});
  auto* fs = firmware.protocols().Find<efi::SimpleFileSystemProtocol>(usb.partition_handle());
  ASSERT_NE(fs, nullptr);
  efi::FileProtocol* root = nullptr;
  ASSERT_EQ(fs->open_volume(fs, &root), Status::kSuccess);
  efi::FileProtocol* file = nullptr;
  EXPECT_EQ(root->open(root, &file, u"NEW.TXT", efi::kFileModeRead, 0), Status::kNotFound);
  ASSERT_EQ(root->open(root, &file, u"New.txt", efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate, 0),
            Status::kSuccess);
  uint64_t size = 5;
  ASSERT_EQ(file->write(file, &size, "hello"), Status::kSuccess);
  file->close(file);
  EXPECT_EQ(usb.ReadFile(u"\\NEW.TXT"), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  uint8_t entry[256];
  std::vector<std::u16string> names;
  for (;;) {
    size = sizeof(entry);
    ASSERT_EQ(root->read(root, &size, entry), Status::kSuccess);
    if (size == 0) break;
    names.emplace_back(reinterpret_cast<const char16_t*>(entry + efi::kFileInfoNameOffset));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"old.txt", u"New.txt"}));

  ASSERT_EQ(root->open(root, &file, u"old.txt", efi::kFileModeRead, 0), Status::kSuccess);
  EXPECT_EQ(file->delete_file(file), Status::kWarnDeleteFailure);  // opened for reading only
  ASSERT_EQ(root->open(root, &file, u"old.txt", efi::kFileModeRead | efi::kFileModeWrite, 0), Status::kSuccess);
  EXPECT_EQ(file->delete_file(file), Status::kSuccess);
  EXPECT_FALSE(usb.Exists(u"\\old.txt"));

  usb.FailWrites(Status::kDeviceError);
  EXPECT_EQ(root->open(root, &file, u"more.txt", efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate, 0),
            Status::kDeviceError);
  root->close(root);
}

TEST(TestFirmwareVolume, TheDriversFileHasItsSectionsByInstance) {
  TestFirmware firmware;
  constexpr efi::Guid kForeign = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  constexpr efi::Guid kOurs = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};
  const uint8_t data[] = {0xDA, 0x7A};
  firmware.firmware_volume().AddFile(
      TestFirmware::kDriverFile, 7,
      {FirmwareVolume::FreeformSection(kForeign, data), FirmwareVolume::FreeformSection(kOurs, data)});
  auto* loaded = firmware.images().LoadedImage(firmware.image_handle());
  auto* fv = firmware.protocols().Find<efi::FirmwareVolume2Protocol>(loaded->device_handle);
  ASSERT_NE(fv, nullptr);
  const auto* node = reinterpret_cast<const efi::FirmwareFileNode*>(loaded->file_path);
  ASSERT_EQ(node->header.sub_type, efi::device_path::kMediaFirmwareFile);
  for (uint64_t instance = 0; instance < 3; ++instance) {
    void* buffer = nullptr;
    uint64_t size = 0;
    uint32_t authentication = 0;
    const Status status = fv->read_section(fv, &node->file_name, efi::section::kFreeformSubtypeGuid, instance, &buffer,
                                           &size, &authentication);
    if (instance == 2) {
      EXPECT_EQ(status, Status::kNotFound);
      continue;
    }
    ASSERT_EQ(status, Status::kSuccess);
    ASSERT_EQ(size, 18u);
    EXPECT_EQ(LoadUnaligned<efi::Guid>(buffer), instance == 0 ? kForeign : kOurs);
    firmware.boot_services()->free_pool(buffer);
  }
}

TEST(TestFirmwareVolume, ADriverInTheVolumeLoadsByItsPath) {
  TestFirmware firmware;
  constexpr efi::Guid kShell = {0x12345678, 0x9ABC, 0x4DEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  const Bytes image = {'M', 'Z', 9};
  firmware.firmware_volume().AddFile(kShell, 9, {{efi::section::kPe32, image}});
  int runs = 0;
  firmware.images().RegisterContents(image, {[&](efi::Handle, efi::SystemTable*) {
                                       ++runs;
                                       return Status::kSuccess;
                                     }});
  Bytes path = firmware.firmware_volume().FilePath(kShell);
  efi::Handle handle = nullptr;
  ASSERT_EQ(
      firmware.boot_services()->load_image(
          false, firmware.image_handle(), reinterpret_cast<efi::DevicePathProtocol*>(path.data()), nullptr, 0, &handle),
      Status::kSuccess);
  EXPECT_EQ(firmware.boot_services()->start_image(handle, nullptr, nullptr), Status::kSuccess);
  EXPECT_EQ(runs, 1);
}

TEST(TestFirmwareHardware, ResetControlAndCmosBehaveAsOnTheMachine) {
  TestFirmware firmware;
  Hardware& hardware = GetHardware();
  EXPECT_EQ(hardware.In8(0xCF9), 0x00);
  hardware.Out8(0xCF9, 0x08);
  EXPECT_EQ(hardware.In8(0xCF9), 0x08);
  hardware.Out8(0x72, 0x50);
  hardware.Out8(0x73, 0x5A);
  hardware.Out8(0x72, 0x50);
  EXPECT_EQ(hardware.In8(0x73), 0x5A);
  hardware.Out8(0xCF9, 0x0E);
  ASSERT_EQ(firmware.TakeResets().size(), 1u);
  EXPECT_EQ(hardware.Cpuid(0x80000001, 0).eax, 0x00800F12u);
  hardware.WriteMsr(0xC0010010, 0x1234);
  EXPECT_EQ(hardware.ReadMsr(0xC0010010), 0u);
  EXPECT_EQ(firmware.hardware().LastWrite(SimulatedHardware::Space::kMsr, 0xC0010010), 0x1234u);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

std::vector<Bytes>* g_packets = nullptr;

Status EFIAPI RecordPacket(void* data, uint64_t length, void*, uint32_t status) {
  EXPECT_EQ(status, efi::kUsbNoError);
  EXPECT_EQ(TestFirmware::Current().events().current_tpl(), efi::kTplNotify);
  const auto* bytes = static_cast<const uint8_t*>(data);
  g_packets->emplace_back(bytes, bytes + length);
  return Status::kSuccess;
}

TEST_F(FirmwareTest, TabletReportsReachTheInterruptCallbackAtNotifyLevel) {
  UsbPointer& tablet = firmware.AddUsbPointer();
  auto* usb = firmware.protocols().Find<efi::UsbIoProtocol>(tablet.handle());
  ASSERT_NE(usb, nullptr);
  efi::UsbInterfaceDescriptor interface {};
  ASSERT_EQ(usb->usb_get_interface_descriptor(usb, &interface), Status::kSuccess);
  EXPECT_EQ(interface.interface_class, 3);
  std::vector<Bytes> packets;
  g_packets = &packets;
  tablet.Report(1, 1);  // nobody polls yet: dropped
  ASSERT_EQ(usb->usb_async_interrupt_transfer(usb, UsbPointer::kEndpoint, true, 4, 8, RecordPacket, nullptr),
            Status::kSuccess);
  const efi::Tpl old = firmware.boot_services()->raise_tpl(efi::kTplNotify);
  tablet.Report(0x4000, 0x2000, 1);
  EXPECT_TRUE(packets.empty());  // held until the TPL drops
  firmware.boot_services()->restore_tpl(old);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (Bytes{1, 0x00, 0x40, 0x00, 0x20, 0}));
  usb->usb_async_interrupt_transfer(usb, UsbPointer::kEndpoint, false, 0, 0, nullptr, nullptr);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST_F(FirmwareTest, FwCfgFilesAreFoundInTheDirectoryAndReadByDma) {
  const Bytes contents = {1, 2, 3, 4, 5};
  const uint16_t selector = firmware.fw_cfg().AddFile("opt/fv", contents);
  Hardware& hardware = GetHardware();
  hardware.Out16(FwCfg::kSelectorPort, 0x0019);
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count = count << 8 | hardware.In8(FwCfg::kDataPort);
  ASSERT_EQ(count, 1u);
  uint8_t entry[64];
  for (uint8_t& byte : entry) byte = hardware.In8(FwCfg::kDataPort);
  EXPECT_EQ(entry[3], contents.size());
  EXPECT_EQ(entry[4] << 8 | entry[5], selector);
  EXPECT_STREQ(reinterpret_cast<const char*>(entry + 8), "opt/fv");

  struct {
    uint32_t control, length;
    uint64_t address;
  } access{};
  uint8_t out[8] = {};
  access.control = __builtin_bswap32(static_cast<uint32_t>(selector) << 16 | 0x08 | 0x02);
  access.length = __builtin_bswap32(sizeof(out));
  access.address = __builtin_bswap64(reinterpret_cast<uint64_t>(out));
  const uint64_t address = reinterpret_cast<uint64_t>(&access);
  hardware.Out32(FwCfg::kDmaHighPort, __builtin_bswap32(static_cast<uint32_t>(address >> 32)));
  hardware.Out32(FwCfg::kDmaLowPort, __builtin_bswap32(static_cast<uint32_t>(address)));
  EXPECT_EQ(access.control, 0u);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST_F(FirmwareTest, SetInfoRenamesAndResizesAFile) {
  Volume& usb = firmware.volumes().Add(u"STICK", true);
  usb.WriteFile(u"\\a.txt", Bytes{'a', 'b', 'c'});
  auto* fs = firmware.protocols().Find<efi::SimpleFileSystemProtocol>(usb.partition_handle());
  efi::FileProtocol* root = nullptr;
  ASSERT_EQ(fs->open_volume(fs, &root), Status::kSuccess);
  efi::FileProtocol* file = nullptr;
  ASSERT_EQ(root->open(root, &file, u"a.txt", efi::kFileModeRead | efi::kFileModeWrite, 0), Status::kSuccess);
  uint64_t size = 0;
  ASSERT_EQ(file->get_info(file, &efi::FileInfo::kGuid, &size, nullptr), Status::kBufferTooSmall);
  Bytes info(size);
  ASSERT_EQ(file->get_info(file, &efi::FileInfo::kGuid, &size, info.data()), Status::kSuccess);
  auto header = LoadUnaligned<efi::FileInfo>(info.data());
  EXPECT_EQ(header.file_size, 3u);
  header.file_size = 1;
  Bytes renamed(sizeof(efi::FileInfo));
  for (const char16_t c : std::u16string(u"b.txt")) AppendBytes(renamed, static_cast<uint16_t>(c));
  AppendBytes(renamed, uint16_t{0});
  header.size = renamed.size();
  std::memcpy(renamed.data(), &header, sizeof(header));
  ASSERT_EQ(file->set_info(file, &efi::FileInfo::kGuid, renamed.size(), renamed.data()), Status::kSuccess);
  file->close(file);
  EXPECT_FALSE(usb.Exists(u"\\a.txt"));
  EXPECT_EQ(usb.ReadFile(u"\\B.TXT"), (Bytes{'a'}));
  size = 0;
  ASSERT_EQ(root->get_info(root, &efi::FileSystemInfo::kGuid, &size, nullptr), Status::kBufferTooSmall);
  Bytes volume_info(size);
  ASSERT_EQ(root->get_info(root, &efi::FileSystemInfo::kGuid, &size, volume_info.data()), Status::kSuccess);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(volume_info.data() + efi::kFileSystemInfoLabelOffset)),
            u"STICK");
  root->close(root);
}

}  // namespace
}  // namespace kova::test
