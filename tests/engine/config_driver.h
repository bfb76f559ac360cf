#pragma once
// A driver with a device path, a package list and a Config Access whose answers a test chooses, for the code that
// reaches drivers through the test firmware's Config Routing.

#include <functional>
#include <string>
#include <vector>

#include "engine/hii/config_routing.h"
#include "platform/efi/device_path.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {

class ConfigDriver {
 public:
  explicit ConfigDriver(TestFirmware& firmware, uint8_t id = 1) {
    // A vendor node of its own and the end node.
    path_ = {0x01, 0x04, 0x14, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
             0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, id,   0x7F, 0xFF, 0x04, 0x00};
    EXPECT_EQ(firmware.protocols().InstallProtocolInterface(&handle_, &efi::DevicePathProtocol::kGuid,
                                                            efi::InterfaceType::kNative, path_.data()),
              Status::kSuccess);
    EXPECT_EQ(firmware.protocols().InstallProtocolInterface(&handle_, &efi::HiiConfigAccessProtocol::kGuid,
                                                            efi::InterfaceType::kNative, &access_.protocol),
              Status::kSuccess);
    efi::Guid guid = {0x5A5A0000u + id, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const Bytes list = MakePackageList(guid, {MakeStringPackage("en-US", {u"Driver"})});
    EXPECT_EQ(
        firmware.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), handle_, &list_),
        Status::kSuccess);
  }

  efi::HiiHandle list() const { return list_; }
  const Bytes& path() const { return path_; }
  const std::vector<std::u16string>& requests() const { return requests_; }
  const std::vector<std::u16string>& configurations() const { return configurations_; }

  // The text that the driver answers for a request; nothing makes it fail with EFI_NOT_FOUND.
  std::function<std::optional<std::u16string>(std::u16string_view request)> answer;
  Status route_status = Status::kSuccess;
  // Runs inside the driver's calls, as a driver that calls the browser back would.
  std::function<void()> during_call;

 private:
  static ConfigDriver& Self(const efi::HiiConfigAccessProtocol* access) {
    return *reinterpret_cast<const Access*>(access)->owner;
  }
  static Status EFIAPI Extract(const efi::HiiConfigAccessProtocol* self, const efi::Char16* request,
                               efi::Char16** progress, efi::Char16** results) {
    ConfigDriver& driver = Self(self);
    *progress = const_cast<efi::Char16*>(request);
    driver.requests_.emplace_back(request ? request : u"");
    if (driver.during_call) driver.during_call();
    const auto text = driver.answer ? driver.answer(driver.requests_.back()) : std::nullopt;
    if (!text) return Status::kNotFound;
    *results = engine::PoolString(*text);
    return Status::kSuccess;
  }
  static Status EFIAPI Route(const efi::HiiConfigAccessProtocol* self, const efi::Char16* configuration,
                             efi::Char16** progress) {
    ConfigDriver& driver = Self(self);
    *progress = const_cast<efi::Char16*>(configuration);
    driver.configurations_.emplace_back(configuration);
    if (driver.during_call) driver.during_call();
    return driver.route_status;
  }
  static Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, efi::BrowserAction, efi::QuestionId, uint8_t,
                                efi::IfrTypeValue*, efi::BrowserActionRequest*) {
    return Status::kUnsupported;
  }

  // The interface first, so that the pointer the firmware hands back leads to its driver.
  struct Access {
    efi::HiiConfigAccessProtocol protocol;
    ConfigDriver* owner;
  };
  Access access_{{Extract, Route, Callback}, this};
  Bytes path_;
  efi::Handle handle_ = nullptr;
  efi::HiiHandle list_ = nullptr;
  std::vector<std::u16string> requests_;
  std::vector<std::u16string> configurations_;
};

}  // namespace kova::test
