#include "post/boot/boot_option_lists.h"

#include <gtest/gtest.h>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/store/variable_cache.h"
#include "kova/string_ids.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "tests/engine/setup_blob.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr efi::Guid kOwnList = {0x4B4F5641, 0x4C49, 0x5354, {0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
constexpr efi::Guid kFormsList = {0x4B4F5641, 0x4C49, 0x5354, {0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

BootOptionRecord Option(uint16_t number, std::u16string name, uint32_t attributes = BootOptionRecord::kActive) {
  BootOptionRecord r;
  r.number = number;
  r.name = std::move(name);
  r.attributes = attributes;
  return r;
}

class BootOptionLists : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, value] : {std::pair{u"PlatformLang", "en-US"}, std::pair{u"PlatformLangCodes", "en-US"}}) {
      Bytes bytes(value, value + 5);
      bytes.push_back(0);
      firmware_.variables().Put(name, kVariableNonVolatileAccess, bytes);
    }
    own_ = Register(kOwnList, {u"English", u"", u"", u"", u"", u"Disabled"});
    forms_ = Register(kFormsList, {u"English", u"Boot Order"});
    engine::SetOwnHiiHandle(own_);
    ForgetOptionNameTokens();
    engine::SettingsChanged = false;
  }
  void TearDown() override {
    GetBootOptionTables().SetForTest({}, {});
    ReselectLegacyGroup(std::nullopt);
    engine::SetOwnHiiHandle(nullptr);
  }
  efi::HiiHandle Register(const efi::Guid& guid, const std::vector<std::u16string>& texts) {
    const Bytes list = test::MakePackageList(guid, {test::MakeStringPackage("en-US", texts)});
    efi::HiiHandle handle = nullptr;
    EXPECT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                             &handle),
              Status::kSuccess);
    return handle;
  }
  std::u16string Text(efi::HiiHandle package, uint16_t id) {
    return engine::FetchHiiString(package, id).value_or(u"?");
  }
  // A question of `opcode` with one u16 option, as the forms carry it.
  engine::ControlRecord Question(uint8_t opcode) {
    question_bytes_ = {opcode, 0x80 | 15, 2, 0, 0, 0, 1, 0, 1, 0, 0x20, 0, 0, 8, 0, 0x09, 8, 9, 0, 0, 1, 0, 0, 0x29, 2};
    engine::ControlRecord record;
    record.hii_handle = reinterpret_cast<engine::HiiHandleValue>(forms_);
    record.question = question_bytes_.data();
    return record;
  }
  struct Parsed {
    uint16_t prompt;
    uint8_t flags;
    uint16_t value;
  };
  static std::vector<Parsed> Options(const Bytes& stream) {
    std::vector<Parsed> out;
    for (size_t at = 15; at + 8 <= stream.size() && stream[at] == 0x09; at += 8) {
      out.push_back(
          {LoadUnaligned<uint16_t>(&stream[at + 2]), stream[at + 4], LoadUnaligned<uint16_t>(&stream[at + 6])});
    }
    return out;
  }

  test::TestFirmware firmware_;
  efi::HiiHandle own_ = nullptr;
  efi::HiiHandle forms_ = nullptr;
  Bytes question_bytes_;
};

TEST_F(BootOptionLists, ABootOrderOfFourOptionsGetsTheirNamesAndDisabled) {
  // A hidden option (the firmware's own application, say) is listed too: "BootOrder" may name it, and its row
  // must then show it rather than another option.
  BootOptionRecord app = Option(4, u"UiApp");
  app.attributes |= BootOptionRecord::kHidden;
  GetBootOptionTables().SetForTest({Option(1, u"Disk"), Option(2, u"Shell"), Option(3, u"Net"), app}, {});
  const auto stream = BuildBootOrderOptions(Question(0x23), 1);
  ASSERT_TRUE(stream);
  EXPECT_EQ((*stream)[0], 0x23);
  EXPECT_EQ(Bytes(stream->end() - 2, stream->end()), (Bytes{0x29, 2}));
  const auto options = Options(*stream);
  ASSERT_EQ(options.size(), 5u);
  const std::u16string names[] = {u"Disk", u"Shell", u"Net", u"UiApp", u"Disabled"};
  const uint16_t values[] = {1, 2, 3, 4, 0xFFFF};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Text(forms_, options[i].prompt), names[i]);
    EXPECT_EQ(options[i].value, values[i]);
    EXPECT_EQ(options[i].flags, i == 1 ? 0x11 : 0x01);
  }
}

TEST_F(BootOptionLists, NameIdsAreKeptForThePackageOfTheListsAndFollowRenames) {
  GetBootOptionTables().SetForTest({Option(1, u"Disk")}, {});
  ASSERT_TRUE(BuildBootOrderOptions(Question(0x23), 0));
  const uint16_t first = BootOptionNameToken(forms_, 0);
  EXPECT_EQ(BootOptionNameToken(forms_, 0), first);
  GetBootOptionTables().boot()[0].name = u"Disk (SATA6G_1: QEMU)";
  EXPECT_EQ(BootOptionNameToken(forms_, 0), first);
  EXPECT_EQ(Text(forms_, first), u"Disk (SATA6G_1: QEMU)");
  // Another package gets a new string every time.
  EXPECT_NE(BootOptionNameToken(own_, 0), BootOptionNameToken(own_, 0));
  EXPECT_EQ(BootOptionNameToken(forms_, 5), 0) << "past the table";
}

TEST_F(BootOptionLists, BbsPrioritiesListTheSelectedGroupAndAddressIt) {
  BootOptionRecord legacy = Option(5, u"HDD");
  legacy.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  legacy.group_offset = 12;
  legacy.members = {3, 1};
  legacy.member_names = {u"P0: Disk", u"P1: Disk"};
  GetBootOptionTables().SetForTest({legacy}, {});
  EXPECT_FALSE(BuildBbsPriorityOptions(Question(0x05))) << "no group selected";
  SelectLegacyGroup(5);
  const auto stream = BuildBbsPriorityOptions(Question(0x05));
  ASSERT_TRUE(stream);
  const auto options = Options(*stream);
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(Text(forms_, options[1].prompt), u"P1: Disk");
  EXPECT_EQ(options[0].value, 3);
  EXPECT_EQ(options[2].value, 0xFFFF);
  EXPECT_EQ(LoadUnaligned<uint16_t>(&(*stream)[10]), 0x20 + 12 + 6) << "the question's offset moved into the group";
}

TEST_F(BootOptionLists, TheLanguageQuestionMovesToTheOwnPackageWithItsTexts) {
  const auto moved = BuildLanguageOptions(Question(0x05));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->package, own_);
  const auto options = Options(moved->stream);
  ASSERT_EQ(options.size(), 1u);  // the one setup language
  EXPECT_EQ(options[0].value, 0);
  EXPECT_EQ(Text(own_, LoadUnaligned<uint16_t>(&moved->stream[2])), u"Boot Order") << "the prompt came along";
}

TEST_F(BootOptionLists, ALegacyOptionWithoutDevicesIsNamedByItsOwnName) {
  BootOptionRecord legacy = Option(5, u"Hard Drive");
  legacy.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  GetBootOptionTables().SetForTest({legacy}, {});
  EXPECT_EQ(Text(forms_, BootOptionNameToken(forms_, 0)), u"Hard Drive");
}

// A question hidden unless a question of a special-control variable has a value is one of that control's entries.
TEST(SpecialEntries, TheConditionOfAnEntryNamesItsVariableAndValue) {
  test::TestFirmware firmware;
  const efi::Guid special = {0x5BEC1A11, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const efi::Guid plain = {0x0D1A7000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  test::SetupBlob blob;
  blob.condition_guids = {special};
  blob.variables.push_back({u"Setup", 16, engine::VariableRecord::kEfiVarStore, 0});
  auto tables = engine::EngineTables::Parse(blob.Build());
  ASSERT_TRUE(tables.ok());
  const Bytes condition = {0x0A, 0x82, 0x12, 6, 7, 0, 3, 0, 0x29, 2};
  auto merged = std::make_unique<engine::TableSet>();
  for (const efi::Guid& guid : {plain, special}) {
    engine::VariableRecord variable;
    variable.vendor_guid = guid;
    merged->variables.push_back(variable);
  }
  const auto control = [](uint16_t question_id, uint32_t variable, const uint8_t* condition_at) {
    engine::ControlRecord record;
    record.hii_handle = 1;
    record.question_id = question_id;
    record.variable_index = variable;
    record.condition = condition_at;
    return record;
  };
  merged->controls = {control(7, 1, nullptr), control(8, 0, condition.data()), control(9, 0, nullptr)};
  (*tables)->InstallMergedTables(std::move(merged));
  engine::SetEngineTables(std::move(*tables));
  const auto& controls = *engine::GetEngineTables()->controls();

  const auto entry = GetControlSpecialEntry(controls[1]);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->variable_index, 1u);
  EXPECT_EQ(entry->value(), 3);
  EXPECT_FALSE(GetControlSpecialEntry(controls[2])) << "no condition";
  // The compared question's variable is not a special one.
  const_cast<engine::ControlRecord&>(controls[0]).variable_index = 0;
  EXPECT_FALSE(GetControlSpecialEntry(controls[1]));
  engine::SetEngineTables(nullptr);
}

}  // namespace
}  // namespace kova::post
