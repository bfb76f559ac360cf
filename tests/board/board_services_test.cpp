// The board's services on the test firmware: what a front end finds when it looks for them.
#include <gtest/gtest.h>

#include "board/console_control.h"
#include "board/display_modes.h"
#include "board/image_provider.h"
#include "board/key_code_service.h"
#include "board/pointer_service.h"
#include "kova/build_settings.h"
#include "platform/efi/console_control.h"
#include "platform/efi/ffs.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/image_provider.h"
#include "platform/efi/key_code_input.h"
#include "platform/efi/pointer_service.h"
#include "platform/efi/usb_io.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

TEST(KeyCodeService, KeysOfTheConsoleArriveAsKeyRecords) {
  test::TestFirmware firmware;
  ASSERT_EQ(InstallKeyCodeService(), Status::kSuccess);
  auto* keys = HandleProtocol<efi::KeyCodeInputProtocol>(firmware.system_table()->console_in_handle);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->wait_for_key, firmware.keyboard().extended()->wait_for_key_ex);

  efi::KeyCodeRecord record{};
  EXPECT_EQ(keys->read_key(keys, &record), Status::kNotReady);
  firmware.keyboard().Press(0, u'?', efi::kLeftShiftPressed);
  firmware.keyboard().Press(0, u'b', efi::kLeftControlPressed | efi::kLeftAltPressed);
  firmware.keyboard().Press(efi::scan::kF10, 0, efi::kRightShiftPressed);
  ASSERT_EQ(keys->read_key(keys, &record), Status::kSuccess);
  EXPECT_EQ(record.key.unicode_char, u'?');
  EXPECT_EQ(record.shift_state, efi::kShiftStateValid);
  EXPECT_EQ(record.position, efi::KeyPosition::kB10);
  ASSERT_EQ(keys->read_key(keys, &record), Status::kSuccess);
  EXPECT_EQ(record.shift_state, efi::kShiftStateValid | efi::kLeftControlPressed | efi::kLeftAltPressed);
  ASSERT_EQ(keys->read_key(keys, &record), Status::kSuccess);
  EXPECT_EQ(record.key.scan_code, efi::scan::kF10);
  EXPECT_EQ(record.shift_state, efi::kShiftStateValid | efi::kRightShiftPressed);
  EXPECT_EQ(keys->read_key(keys, nullptr), Status::kInvalidParameter);
}

TEST(DisplayModes, TheFirst1024WideModeIs1024By768OnEveryDisplay) {
  test::TestFirmware firmware;
  ASSERT_EQ(InstallDisplayModeFilter(), Status::kSuccess);
  const auto first_wide = [](efi::GraphicsOutputProtocol* gop) -> std::optional<uint32_t> {
    for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
      uint64_t size = 0;
      efi::GraphicsOutputModeInformation* info = nullptr;
      if (IsError(gop->query_mode(gop, mode, &size, &info))) continue;
      const bool wide = info->horizontal_resolution == 1024;
      const bool tall = info->vertical_resolution == 768;
      GetBootServices()->free_pool(info);
      if (wide) return tall ? std::optional(mode) : std::nullopt;
    }
    return std::nullopt;
  };
  auto* gop = firmware.display().protocol();
  const auto mode = first_wide(gop);
  ASSERT_TRUE(mode);
  ASSERT_EQ(gop->set_mode(gop, *mode), Status::kSuccess);
  EXPECT_EQ(firmware.display().width(), 1024u);
  EXPECT_EQ(firmware.display().height(), 768u);
  EXPECT_EQ(gop->mode->info->vertical_resolution, 768u);

  // A display that arrives later is filtered too.
  firmware.display().Uninstall();
  firmware.display().Install();
  EXPECT_TRUE(first_wide(firmware.display().protocol()));
}

TEST(ConsoleControl, OnlyTheBoardsPasswordLocksAndUnlocks) {
  test::TestFirmware firmware;
  ASSERT_EQ(InstallConsoleControl(), Status::kSuccess);
  auto* console = LocateProtocol<efi::ConsoleControlProtocol>();
  ASSERT_NE(console, nullptr);
  const auto locked = [&] {
    efi::ConsoleScreenMode mode{};
    bool graphics = false, is_locked = false;
    EXPECT_EQ(console->get_mode(console, &mode, &graphics, &is_locked), Status::kSuccess);
    EXPECT_TRUE(graphics);
    return is_locked;
  };
  std::u16string password(settings::kConsoleLockPassword);
  std::u16string wrong = password + u"x";
  EXPECT_EQ(console->lock_std_in(console, wrong.data()), Status::kAccessDenied);
  EXPECT_FALSE(locked());
  EXPECT_EQ(console->lock_std_in(console, password.data()), Status::kSuccess);
  EXPECT_TRUE(locked());
  EXPECT_EQ(console->lock_std_in(console, password.data()), Status::kSuccess);
  EXPECT_FALSE(locked());
  EXPECT_EQ(console->set_mode(console, efi::ConsoleScreenMode::kGraphics), Status::kSuccess);
  EXPECT_EQ(console->set_mode(console, static_cast<efi::ConsoleScreenMode>(7)), Status::kInvalidParameter);
}

constexpr efi::Guid kPackage = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
constexpr efi::Guid kBroken = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

TEST(ImageProvider, ImagesAndFramesComeFromThePackagesFiles) {
  test::TestFirmware firmware;
  // Three images: 2560, and frames 0 and 1 of an animation that starts at 2385.
  const Bytes package = {'K',  'V',  'I', 'P', 1,  0, 3, 0,              //
                         0x00, 0x0A, 0,   0,   44, 0, 0, 0, 2, 0, 0, 0,  //
                         0x51, 0x09, 0,   0,   46, 0, 0, 0, 1, 0, 0, 0,  //
                         0x52, 0x09, 0,   0,   47, 0, 0, 0, 1, 0, 0, 0,  //
                         'P',  'N',  'a', 'b'};
  firmware.firmware_volume().AddFile(kPackage, efi::fv_file::kFreeform, {{efi::section::kRaw, package}});
  firmware.firmware_volume().AddFile(kBroken, efi::fv_file::kFreeform, {{efi::section::kRaw, Bytes{'K', 'V'}}});
  ASSERT_EQ(InstallImageProvider(), Status::kSuccess);
  auto* images = LocateProtocol<efi::ImageProviderProtocol>();
  ASSERT_NE(images, nullptr);

  const auto image = [&](uint16_t id) -> Bytes {
    const void* data = nullptr;
    uint64_t size = 0;
    if (IsError(images->get_image(images, &kPackage, id, &data, &size))) return {};
    return Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  };
  const auto frame = [&](uint16_t id, uint32_t count, uint32_t index) -> Bytes {
    const void* data = nullptr;
    uint64_t size = 0;
    if (IsError(images->get_frame(images, &kPackage, id, count, index, &data, &size))) return {};
    return Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  };
  EXPECT_EQ(images->open_package(images, &kPackage), Status::kSuccess);
  EXPECT_EQ(image(2560), (Bytes{'P', 'N'}));
  EXPECT_EQ(frame(2385, 28, 0), Bytes{'a'});
  EXPECT_EQ(frame(2386, 28, 1), Bytes{'b'});
  EXPECT_EQ(frame(2386, 28, 28), Bytes{});  // past the animation's frames
  EXPECT_EQ(image(2562), Bytes{});
  EXPECT_EQ(images->close_package(images, &kPackage), Status::kSuccess);
  EXPECT_EQ(images->close_package(images, &kPackage), Status::kNotFound);
  // A closed package opens again by itself when an image is asked for.
  EXPECT_EQ(image(2560), (Bytes{'P', 'N'}));

  EXPECT_EQ(images->open_package(images, &kBroken), Status::kVolumeCorrupted);
  constexpr efi::Guid kAbsent = {0x5, 0x6, 0x7, {8, 8, 8, 8, 8, 8, 8, 8}};
  EXPECT_EQ(images->open_package(images, &kAbsent), Status::kNotFound);
  EXPECT_EQ(images->reserved[0](images), Status::kUnsupported);
  images->close_package(images, &kPackage);
}

TEST(PointerService, WithoutAPointingDeviceItIsThereAndReportsNothing) {
  test::TestFirmware firmware;
  ASSERT_EQ(InstallPointerService(), Status::kSuccess);
  auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
  ASSERT_NE(pointer, nullptr);
  ASSERT_EQ(pointer->set_range(pointer, 0, 0, 1024, 768), Status::kSuccess);
  EXPECT_EQ(pointer->set_range(pointer, 0, 0, 0, 768), Status::kInvalidParameter);
  ASSERT_EQ(pointer->set_mode(pointer, efi::PointerMode::kTracking), Status::kSuccess);
  ASSERT_EQ(pointer->poll(pointer), Status::kSuccess);
  int32_t x = -1, y = -1;
  uint32_t buttons = 1;
  ASSERT_EQ(pointer->get_position(pointer, &x, &y, &buttons), Status::kSuccess);
  EXPECT_EQ(std::tuple(x, y, buttons), std::tuple(512, 384, 0u));
  auto code = efi::PointerStateCode::kLeftButton;
  ASSERT_EQ(pointer->get_state(pointer, &code), Status::kSuccess);
  EXPECT_EQ(code, efi::PointerStateCode::kNone);
  EXPECT_FALSE(pointer->is_busy(pointer));
  EXPECT_EQ(pointer->per_pass(pointer), Status::kSuccess);
}

// A USB tablet as its bus driver offers it: one HID interface with an interrupt endpoint, whose reports the test
// delivers through the callback that the service handed over.
struct FakeTablet {
  efi::UsbIoProtocol usb{};
  efi::UsbAsyncCallback callback = nullptr;
  void* context = nullptr;
  uint8_t endpoint = 0;

  static FakeTablet& Of(efi::UsbIoProtocol* self) { return *reinterpret_cast<FakeTablet*>(self); }

  static Status EFIAPI Interface(efi::UsbIoProtocol*, efi::UsbInterfaceDescriptor* interface) {
    *interface = {9, 4, 0, 0, 1, 3, 0, 0, 0};
    return Status::kSuccess;
  }
  static Status EFIAPI Endpoint(efi::UsbIoProtocol*, uint8_t index, efi::UsbEndpointDescriptor* endpoint) {
    if (index != 0) return Status::kNotFound;
    *endpoint = {7, 5, 0x81, efi::kUsbEndpointInterrupt, 8, 4};
    return Status::kSuccess;
  }
  static Status EFIAPI Transfer(efi::UsbIoProtocol* self, uint8_t endpoint, bool is_new, uint64_t, uint64_t length,
                                efi::UsbAsyncCallback callback, void* context) {
    if (!is_new || length != 8) return Status::kInvalidParameter;
    Of(self).endpoint = endpoint;
    Of(self).callback = callback;
    Of(self).context = context;
    return Status::kSuccess;
  }

  FakeTablet() {
    usb.usb_get_interface_descriptor = &Interface;
    usb.usb_get_endpoint_descriptor = &Endpoint;
    usb.usb_async_interrupt_transfer = &Transfer;
  }

  void Report(Bytes packet) const { callback(packet.data(), packet.size(), context, efi::kUsbNoError); }
};
static_assert(offsetof(FakeTablet, usb) == 0);

TEST(PointerService, ATabletThatArrivesLaterIsReadFromItsInterruptEndpoint) {
  test::TestFirmware firmware;
  ASSERT_EQ(InstallPointerService(), Status::kSuccess);
  auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
  ASSERT_NE(pointer, nullptr);
  pointer->set_range(pointer, 0, 0, 1024, 768);

  FakeTablet tablet;
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &tablet.usb), Status::kSuccess);
  ASSERT_EQ(pointer->per_pass(pointer), Status::kSuccess);  // the arrival is taken up in a pass
  ASSERT_NE(tablet.callback, nullptr);
  EXPECT_EQ(tablet.endpoint, 0x81);

  const auto state = [&] {
    pointer->poll(pointer);
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    auto code = efi::PointerStateCode::kNone;
    pointer->get_position(pointer, &x, &y, &buttons);
    pointer->get_state(pointer, &code);
    return std::tuple(x, y, code);
  };
  // Press and release between two polls: both are seen, at the position of the press.
  tablet.Report({0x01, 0x00, 0x40, 0x00, 0x40, 0x00, 0, 0});
  tablet.Report({0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0, 0});
  EXPECT_EQ(state(), std::tuple(511, 383, efi::PointerStateCode::kLeftButton));
  EXPECT_EQ(state(), std::tuple(511, 383, efi::PointerStateCode::kNone));
  tablet.Report({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0});
  EXPECT_EQ(state(), std::tuple(0, 0, efi::PointerStateCode::kWheelUp));
  tablet.Report({0x02, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0, 0});
  EXPECT_EQ(state(), std::tuple(1023, 767, efi::PointerStateCode::kNone));  // the wheel's return to the buttons
  EXPECT_EQ(state(), std::tuple(1023, 767, efi::PointerStateCode::kRightButton));
  EXPECT_TRUE(pointer->is_busy(pointer));
  // A short report is dropped; stopped, the service ignores what arrives.
  tablet.Report({0x01, 0x00});
  pointer->stop(pointer);
  tablet.Report({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0});
  EXPECT_EQ(state(), std::tuple(1023, 767, efi::PointerStateCode::kRightButton));
  UninstallProtocol(handle, &tablet.usb);
}

}  // namespace
}  // namespace kova::board
