#include "engine/health/driver_health.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/efi/component_name.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using S = efi::DriverHealthStatus;

std::vector<std::u16string> Shown;
std::optional<int> Answer = 0;

// A driver with Driver Health over controllers of its own, each with a status that a repair moves on.
class HealthDriver {
 public:
  explicit HealthDriver(TestFirmware& firmware, const char16_t* name = u"Disk Driver") : name_(name) {
    EXPECT_EQ(InstallProtocol(&handle_, &interface_.protocol), Status::kSuccess);
    if (name_ != nullptr) {
      names_.get_driver_name = DriverName;
      names_.get_controller_name = ControllerName;
      names_.supported_languages = "en-US;fr-FR";
      EXPECT_EQ(InstallProtocol(&handle_, &names_), Status::kSuccess);
    }
    (void)firmware;
  }

  // A controller of its own (a fresh handle) with a status, and what a repair leaves.
  efi::Handle AddController(S status, S after_repair = S::kHealthy, efi::HiiHandle form = nullptr) {
    efi::Handle controller = nullptr;
    EXPECT_EQ(InstallProtocol(&controller, &marker_), Status::kSuccess);
    controllers_[controller] = {status, after_repair, form};
    return controller;
  }

  efi::Handle handle() const { return handle_; }
  std::vector<efi::Handle> repaired;
  bool overall_fails = false;
  S overall = S::kHealthy;

 private:
  struct Controller {
    S status;
    S after_repair;
    efi::HiiHandle form;
  };
  struct Interface {
    efi::DriverHealthProtocol protocol;
    HealthDriver* owner;
  };
  struct Marker {
    static constexpr efi::Guid kGuid = {0x4EA1B6D2, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    uint8_t unused = 0;
  };

  static HealthDriver& Self(efi::DriverHealthProtocol* p) { return *reinterpret_cast<Interface*>(p)->owner; }
  static Status EFIAPI GetStatus(efi::DriverHealthProtocol* p, efi::Handle controller, efi::Handle child, S* status,
                                 efi::DriverHealthHiiMessage** messages, efi::HiiHandle* form) {
    HealthDriver& self = Self(p);
    if (messages != nullptr) *messages = nullptr;
    if (form != nullptr) *form = nullptr;
    if (controller == nullptr) {
      if (self.overall_fails) return Status::kDeviceError;
      *status = self.overall;
      return Status::kSuccess;
    }
    const auto found = self.controllers_.find(controller);
    if (found == self.controllers_.end() || child != nullptr) return Status::kUnsupported;
    *status = found->second.status;
    if (form != nullptr && found->second.status == S::kConfigurationRequired) *form = found->second.form;
    return Status::kSuccess;
  }
  static Status EFIAPI Repair(efi::DriverHealthProtocol* p, efi::Handle controller, efi::Handle,
                              efi::DriverHealthRepairNotify) {
    HealthDriver& self = Self(p);
    const auto found = self.controllers_.find(controller);
    if (found == self.controllers_.end()) return Status::kUnsupported;
    self.repaired.push_back(controller);
    found->second.status = found->second.after_repair;
    return Status::kSuccess;
  }
  static Status EFIAPI DriverName(efi::ComponentName2Protocol*, const char* language, efi::Char16** name) {
    if (std::string_view(language) != "en-US") return Status::kUnsupported;
    *name = const_cast<efi::Char16*>(u"Disk Driver");
    return Status::kSuccess;
  }
  static Status EFIAPI ControllerName(efi::ComponentName2Protocol*, efi::Handle, efi::Handle, const char*,
                                      efi::Char16**) {
    return Status::kUnsupported;
  }

  const char16_t* name_;
  Interface interface_{{GetStatus, Repair}, this};
  efi::ComponentName2Protocol names_{};
  Marker marker_;
  efi::Handle handle_ = nullptr;
  std::map<efi::Handle, Controller> controllers_;
};

struct Probe {
  static constexpr efi::Guid kGuid = {0x4EA1B6D3, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 9}};
  uint8_t unused = 0;
};

class DriverHealth : public ::testing::Test {
 protected:
  void SetUp() override {
    Shown.clear();
    Answer = 0;
    DriverHealthSeams seams;
    seams.message_box = [](std::u16string_view, std::u16string_view text, uint8_t) -> std::optional<int> {
      Shown.emplace_back(text);
      return Answer;
    };
    SetDriverHealthSeams(seams);
  }
  void TearDown() override {
    FreeDriverHealthList();
    SetDriverHealthSeams({});
  }

  TestFirmware firmware_;
};

TEST(DriverHealthNames, EveryStatusHasAName) {
  const struct {
    uint32_t status;
    std::u16string_view name;
  } cases[] = {{0, u"Healthy"}, {1, u"Repair Required"},    {2, u"Configuration Required"},
               {3, u"Failed"},  {4, u"Reconnect Required"}, {5, u"Reboot Required"},
               {6, u"Failed"},  {0xFFFFFFFF, u"Failed"}};
  for (const auto& c : cases) EXPECT_EQ(DriverHealthStatusName(static_cast<S>(c.status)), c.name) << c.status;
}

TEST_F(DriverHealth, DriversAreListedByNameAndOverallStatus) {
  HealthDriver named(firmware_);
  named.overall = S::kRepairRequired;
  HealthDriver failing(firmware_);
  failing.overall_fails = true;
  HealthDriver anonymous(firmware_, nullptr);
  EXPECT_EQ(GetDriverHealthText(0).value_or(u"?"), u"Disk Driver     Repair Required");
  EXPECT_EQ(GetDriverHealthText(1).value_or(u"?"), u"Disk Driver");
  // Without names or a device path the handle stands for the driver.
  const std::u16string shown = GetDriverHealthText(2).value_or(u"?");
  EXPECT_EQ(shown.substr(0, 17), u"Driver At Handle ");
  EXPECT_GT(shown.size(), 17u);
  EXPECT_FALSE(GetDriverHealthText(3));
}

TEST_F(DriverHealth, TheListHoldsEveryControllerThatTheDriverAnswersFor) {
  HealthDriver driver(firmware_);
  const efi::Handle first = driver.AddController(S::kHealthy);
  driver.AddController(S::kRepairRequired);
  ASSERT_EQ(UpdateDriverHealthCount(0), Status::kSuccess);
  ASSERT_EQ(DriverHealthList().size(), 2u);
  EXPECT_EQ(DriverHealthList()[0].controller, first);
  EXPECT_EQ(firmware_.variables().Read(kDriverHealthCountName, kDriverHealthCountGuid),
            (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetDriverHealthEntryText(DriverHealthList()[1]).value_or(u"?").substr(0, 11), u"Controller ");
  EXPECT_EQ(UpdateDriverHealthCount(5), Status::kSuccess);
  EXPECT_TRUE(DriverHealthList().empty());
}

TEST_F(DriverHealth, ARepairThatLeavesConfigurationLeadsIntoTheDriversForm) {
  HealthDriver driver(firmware_);
  const auto form = reinterpret_cast<efi::HiiHandle>(0x5000);
  driver.AddController(S::kRepairRequired, S::kConfigurationRequired, form);
  auto tables = std::make_unique<EngineTables>();
  auto merged = std::make_unique<TableSet>();
  merged->pages.resize(3);
  merged->pages[2].hii_handle = 0x5000;
  merged->pages[2].flags = PageRecord::kNotATab | PageRecord::kDriverPage;
  tables->InstallMergedTables(std::move(merged));
  SetEngineTables(std::move(tables));
  ASSERT_EQ(BuildDriverHealthList(0), 1u);

  ControlRecord record;
  record.page_id = 1;
  HandleDriverHealthEntry(record, 7);  // beyond the list: nothing
  EXPECT_TRUE(driver.repaired.empty());
  HandleDriverHealthEntry(record, 0);
  EXPECT_EQ(driver.repaired.size(), 1u);
  EXPECT_EQ(record.destination_page_id, 2);
  const PageRecord& page = GetEngineTables()->pages()[2];
  EXPECT_EQ(page.flags, PageRecord::kDriverPage);
  EXPECT_EQ(page.parent_page_id, 1);
  SetEngineTables(nullptr);
}

TEST_F(DriverHealth, ARebootRepairsWhatStillNeedsItFirst) {
  HealthDriver driver(firmware_);
  const efi::Handle pending = driver.AddController(S::kRepairRequired);
  driver.AddController(S::kRebootRequired);
  ASSERT_EQ(BuildDriverHealthList(0), 2u);
  ControlRecord record;
  Answer = 1;  // the second button: no
  HandleDriverHealthEntry(record, 1);
  EXPECT_TRUE(driver.repaired.empty());
  Answer = 0;
  HandleDriverHealthEntry(record, 1);
  EXPECT_EQ(driver.repaired, std::vector<efi::Handle>{pending});
  EXPECT_TRUE(DriverHealthList().empty());
  EXPECT_EQ(firmware_.TakeResets().size(), 1u);
}

TEST_F(DriverHealth, AtMostFifteenMessagesAreShown) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back(u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  const Bytes list = MakePackageList({0x77, 1, 2, {3}}, {MakeStringPackage("en-US", texts)});
  efi::HiiHandle strings = nullptr;
  ASSERT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                           &strings),
            Status::kSuccess);
  std::vector<efi::DriverHealthHiiMessage> messages;
  for (uint16_t i = 1; i <= 20; ++i) messages.push_back({strings, i, 0});
  messages.push_back({nullptr, 0, 0});
  ShowDriverHealthMessages(messages.data());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(std::count(Shown[0].begin(), Shown[0].end(), u'\n'), 15);
  EXPECT_EQ(Shown[0].substr(0, 6), u"ma\nmb\n");
}

TEST_F(DriverHealth, CyclicOpenRelationsEnd) {
  Probe a_protocol, b_protocol, c_protocol;
  efi::Handle a = nullptr, b = nullptr, c = nullptr;
  ASSERT_EQ(InstallProtocol(&a, &a_protocol), Status::kSuccess);
  ASSERT_EQ(InstallProtocol(&b, &b_protocol), Status::kSuccess);
  ASSERT_EQ(InstallProtocol(&c, &c_protocol), Status::kSuccess);
  // a's protocol is driven by b, and b's by a.
  ASSERT_TRUE(OpenProtocol<Probe>(a, b, a, efi::kOpenProtocolByDriver));
  ASSERT_TRUE(OpenProtocol<Probe>(b, a, b, efi::kOpenProtocolByDriver));
  EXPECT_FALSE(DriverManagesController(a, c));
  EXPECT_TRUE(DriverManagesController(a, b));
}

}  // namespace
}  // namespace kova::test
