/*
 * Checks two small helpers of the engine: FileDevicePath for a device that has a path and for no
 * device, and SetFlagNotify with a flag and without one.
 */
#include "engine/support/support.h"

#include <gtest/gtest.h>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;

TEST(FileDevicePath, FollowsTheDevicesPathWhenThereIsOne) {
  TestFirmware firmware;
  const Bytes device_path = device_paths::Append(device_paths::Pci(3, 0), device_paths::End());
  efi::Handle device = nullptr;
  firmware.protocols().InstallProtocolInterface(&device, &efi::DevicePathProtocol::kGuid, efi::InterfaceType::kNative,
                                                const_cast<uint8_t*>(device_path.data()));
  // The bare file node, without an End node, so that each expected path can close itself once. The
  // device's own End must vanish in the join: Pci, file, End.
  const Bytes file = device_paths::FilePath(u"\\logo.bmp");

  const auto on_device = FileDevicePath(device, u"\\logo.bmp");
  ASSERT_TRUE(on_device.has_value());
  EXPECT_EQ(Bytes(on_device->bytes().begin(), on_device->bytes().end()),
            device_paths::Append(device_paths::Append(device_paths::Pci(3, 0), file), device_paths::End()));
  const auto alone = FileDevicePath(nullptr, u"\\logo.bmp");
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(Bytes(alone->bytes().begin(), alone->bytes().end()), device_paths::Append(file, device_paths::End()));
}

TEST(SetFlagNotify, RaisesTheFlagItIsGiven) {
  bool flag = false;
  SetFlagNotify(nullptr, &flag);
  EXPECT_TRUE(flag);
  // A null context has to be tolerated; the test passes here simply by returning.
  SetFlagNotify(nullptr, nullptr);
}

}  // namespace
}  // namespace kova::test
