// The string packages, routing and font of the test firmware.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kListGuid = {0x7A3C1E90, 0x4D2B, 0x4C11, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// A string package from its language and raw blocks.
Bytes Package(std::string_view language, const Bytes& blocks) {
  Bytes package(sizeof(efi::HiiStringPackageHeader));
  package.insert(package.end(), language.begin(), language.end());
  package.push_back(0);
  efi::HiiStringPackageHeader header{};
  header.header_size = static_cast<uint32_t>(package.size());
  header.string_info_offset = header.header_size;
  package.insert(package.end(), blocks.begin(), blocks.end());
  header.header = efi::HiiPackageHeader::Make(static_cast<uint32_t>(package.size()), efi::hii_package::kStrings);
  std::memcpy(package.data(), &header, sizeof(header));
  return package;
}

TEST(TestFirmwareStrings, BlocksOfEveryKindGiveTheirIds) {
  const struct {
    const char* what;
    Bytes blocks;
    std::map<efi::StringId, std::u16string> expected;  // empty: malformed
  } cases[] = {
      {"ucs2", {0x14, 'A', 0, 'b', 0, 0, 0, 0x00}, {{1, u"Ab"}}},
      {"ucs2 run", {0x16, 2, 0, 'x', 0, 0, 0, 'y', 0, 0, 0, 0x00}, {{1, u"x"}, {2, u"y"}}},
      {"skip1 then ucs2", {0x22, 3, 0x14, 'z', 0, 0, 0, 0x00}, {{4, u"z"}}},
      {"skip2", {0x21, 0x00, 0x01, 0x14, 'q', 0, 0, 0, 0x00}, {{257, u"q"}}},
      {"scsu with font", {0x11, 7, 'H', 'i', 0, 0x00}, {{1, u"Hi"}}},
      {"duplicate", {0x14, 'd', 0, 0, 0, 0x20, 1, 0, 0x00}, {{1, u"d"}, {2, u"d"}}},
      {"extended block skipped", {0x31, 0x40, 6, 0, 0xAA, 0xBB, 0x14, 'e', 0, 0, 0, 0x00}, {{1, u"e"}}},
      {"unterminated string", {0x14, 'A', 0}, {}},
      {"no end block", {0x14, 'A', 0, 0, 0}, {}},
      {"unknown block", {0x55, 0x00}, {}},
      {"extended block past the end", {0x32, 0x40, 0xFF, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    const auto table = ParseStringPackage(Package("en-US", c.blocks));
    if (c.expected.empty()) {
      EXPECT_FALSE(table) << c.what;
      continue;
    }
    ASSERT_TRUE(table) << c.what;
    EXPECT_EQ(table->language, "en-US");
    EXPECT_EQ(table->strings, c.expected) << c.what;
  }
}

TEST(TestFirmwareStrings, TheStringProtocolAnswersAsTheFirmwareDoes) {
  TestFirmware firmware;
  auto* database = firmware.hii().database();
  auto* strings = firmware.hii().strings();
  const Bytes list = MakePackageList(kListGuid, {MakeStringPackage("en-US", {u"One", u"", u"Three"}),
                                                 MakeStringPackage("fr-FR", {u"Un", u"", u"Trois"})});
  efi::HiiHandle handle = nullptr;
  ASSERT_EQ(database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()),
                                       nullptr, &handle),
            Status::kSuccess);
  EXPECT_EQ(database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()),
                                       nullptr, &handle),
            Status::kInvalidParameter);  // the same list for the same driver

  char16_t text[16];
  uint64_t size = 4;
  EXPECT_EQ(strings->get_string(strings, "en-us", handle, 3, text, &size, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(strings->get_string(strings, "en-US", handle, 3, text, &size, nullptr), Status::kSuccess);
  EXPECT_EQ(std::u16string(text), u"Three");
  size = sizeof(text);
  EXPECT_EQ(strings->get_string(strings, "en-US", handle, 2, text, &size, nullptr), Status::kNotFound);
  EXPECT_EQ(strings->get_string(strings, "de-DE", handle, 1, text, &size, nullptr), Status::kInvalidLanguage);

  efi::StringId id = 0;
  ASSERT_EQ(strings->new_string(strings, handle, &id, "fr-FR", nullptr, u"Quatre", nullptr), Status::kSuccess);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(firmware.hii().String(handle, 4, "en-US"), u"Quatre");
  ASSERT_EQ(strings->set_string(strings, handle, 1, "fr-FR", u"Premier", nullptr), Status::kSuccess);
  EXPECT_EQ(firmware.hii().String(handle, 1, "fr-FR"), u"Premier");

  char languages[32];
  uint64_t languages_size = sizeof(languages);
  ASSERT_EQ(strings->get_languages(strings, handle, languages, &languages_size), Status::kSuccess);
  EXPECT_STREQ(languages, "en-US;fr-FR");
  database->remove_package_list(database, handle);
}

std::vector<uint64_t>* g_notified = nullptr;

Status EFIAPI RecordPackage(uint8_t type, const efi::Guid*, const efi::HiiPackageHeader*, efi::HiiHandle,
                            uint64_t notify_type) {
  g_notified->push_back(notify_type << 8 | type);
  return Status::kSuccess;
}

TEST(TestFirmwareHiiDatabase, NotificationsFollowNewUpdateAndRemove) {
  TestFirmware firmware;
  auto* database = firmware.hii().database();
  std::vector<uint64_t> notified;
  g_notified = &notified;
  efi::Handle notify = nullptr;
  ASSERT_EQ(database->register_package_notify(database, efi::hii_package::kStrings, nullptr, RecordPackage,
                                              efi::kHiiNotifyNewPack, &notify),
            Status::kSuccess);
  efi::Handle notify_add = nullptr;
  ASSERT_EQ(database->register_package_notify(database, efi::hii_package::kStrings, nullptr, RecordPackage,
                                              efi::kHiiNotifyAddPack, &notify_add),
            Status::kSuccess);
  efi::Handle notify_remove = nullptr;
  ASSERT_EQ(database->register_package_notify(database, efi::hii_package::kStrings, nullptr, RecordPackage,
                                              efi::kHiiNotifyRemovePack, &notify_remove),
            Status::kSuccess);
  const Bytes list = MakePackageList(kListGuid, {MakeStringPackage("en-US", {u"A"})});
  efi::HiiHandle handle = nullptr;
  database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                             &handle);
  database->update_package_list(database, handle, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()));
  database->remove_package_list(database, handle);
  constexpr uint64_t kString = efi::hii_package::kStrings;
  EXPECT_EQ(notified,
            (std::vector<uint64_t>{efi::kHiiNotifyNewPack << 8 | kString, efi::kHiiNotifyRemovePack << 8 | kString,
                                   efi::kHiiNotifyAddPack << 8 | kString, efi::kHiiNotifyRemovePack << 8 | kString}));
  for (efi::Handle h : {notify, notify_add, notify_remove}) database->unregister_package_notify(database, h);
}

TEST(TestFirmwareConfigRouting, BlocksConvertToValuesAndBack) {
  TestFirmware firmware;
  auto* routing = firmware.hii().routing();
  const uint8_t block[] = {0x01, 0x02, 0x03, 0xAB};
  const char16_t request[] = u"GUID=00&NAME=00&PATH=00&OFFSET=1&WIDTH=3&OFFSET=0&WIDTH=1";
  efi::Char16* config = nullptr;
  efi::Char16* progress = nullptr;
  ASSERT_EQ(routing->block_to_config(routing, request, block, sizeof(block), &config, &progress), Status::kSuccess);
  EXPECT_EQ(std::u16string(config), u"GUID=00&NAME=00&PATH=00&OFFSET=1&WIDTH=3&VALUE=ab0302&OFFSET=0&WIDTH=1&VALUE=01");
  uint8_t back[4] = {};
  uint64_t size = sizeof(back);
  ASSERT_EQ(routing->config_to_block(routing, config, back, &size, &progress), Status::kSuccess);
  EXPECT_EQ(Bytes(back, back + 4), Bytes(block, block + 4));
  firmware.boot_services()->free_pool(config);

  const char16_t past_the_end[] = u"GUID=00&NAME=00&PATH=00&OFFSET=3&WIDTH=2";
  EXPECT_EQ(routing->block_to_config(routing, past_the_end, block, sizeof(block), &config, &progress),
            Status::kDeviceError);
  uint8_t small[2] = {};
  size = sizeof(small);
  EXPECT_EQ(routing->config_to_block(routing, u"OFFSET=1&WIDTH=2&VALUE=0102", small, &size, &progress),
            Status::kBufferTooSmall);
  EXPECT_EQ(size, 3u);
}

TEST(TestFirmwareFont, GlyphsAreEightOrSixteenPixelsWide) {
  TestFirmware firmware;
  auto* font = firmware.hii().font();
  const struct {
    char16_t c;
    uint16_t width;
    Status status;
  } cases[] = {
      {u'A', 8, Status::kSuccess},
      {u'\u0416', 8, Status::kSuccess},           // Cyrillic
      {u'\u4E2D', 16, Status::kSuccess},          // CJK
      {u'\uAC00', 16, Status::kSuccess},          // Hangul
      {u'\u0627', 8, Status::kWarnUnknownGlyph},  // Arabic: not in the font
  };
  for (const auto& c : cases) {
    efi::ImageOutput* image = nullptr;
    uint64_t baseline = 0;
    EXPECT_EQ(font->get_glyph(font, c.c, nullptr, &image, &baseline), c.status);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, 19);
    firmware.boot_services()->free_pool(image->image.bitmap);
    firmware.boot_services()->free_pool(image);
  }
  efi::ImageOutput* image = nullptr;
  efi::RowInfo* rows = nullptr;
  uint64_t row_count = 0;
  ASSERT_EQ(font->string_to_image(font, 0, u"ab\n\u4E2D", nullptr, &image, 0, 0, &rows, &row_count, nullptr),
            Status::kSuccess);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 38);
  EXPECT_EQ(row_count, 2u);
  firmware.boot_services()->free_pool(rows);
  firmware.boot_services()->free_pool(image->image.bitmap);
  firmware.boot_services()->free_pool(image);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

std::vector<std::u16string>* g_requests = nullptr;

Status EFIAPI DriverExtract(const efi::HiiConfigAccessProtocol*, const efi::Char16* request, efi::Char16** progress,
                            efi::Char16** results) {
  g_requests->push_back(request == nullptr ? u"(all)" : request);
  const std::u16string answer = u"GUID=0&NAME=0&PATH=0&OFFSET=0&WIDTH=1&VALUE=07";
  void* memory = nullptr;
  TestFirmware::Current().boot_services()->allocate_pool(efi::MemoryType::kBootServicesData, (answer.size() + 1) * 2,
                                                         &memory);
  std::memcpy(memory, answer.c_str(), (answer.size() + 1) * 2);
  *results = static_cast<efi::Char16*>(memory);
  *progress = nullptr;
  return Status::kSuccess;
}

Status EFIAPI DriverRoute(const efi::HiiConfigAccessProtocol*, const efi::Char16* configuration,
                          efi::Char16** progress) {
  g_requests->push_back(configuration);
  *progress = const_cast<efi::Char16*>(configuration);
  return Status::kSuccess;
}

std::u16string HexOf(const Bytes& bytes) {
  std::u16string hex;
  for (const uint8_t byte : bytes) {
    hex.push_back(u"0123456789abcdef"[byte >> 4]);
    hex.push_back(u"0123456789abcdef"[byte & 15]);
  }
  return hex;
}

TEST_F(FirmwareTest, ConfigurationReachesTheDriverThatOwnsTheFormsDevicePath) {
  std::vector<std::u16string> requests;
  g_requests = &requests;
  efi::HiiConfigAccessProtocol access{DriverExtract, DriverRoute, nullptr};
  const Bytes forms = {4, 0, 0, efi::hii_package::kForms};
  const auto driver = firmware.AddFormDriver(MakePackageList(kListGuid, {forms}), &access);
  const std::u16string header = u"GUID=00&NAME=00&PATH=" + HexOf(firmware.protocols().DevicePathOf(driver.driver));
  auto* routing = firmware.hii().routing();

  efi::Char16* progress = nullptr;
  efi::Char16* results = nullptr;
  const std::u16string request = header + u"&OFFSET=0&WIDTH=1";
  ASSERT_EQ(routing->extract_config(routing, request.c_str(), &progress, &results), Status::kSuccess);
  EXPECT_EQ(std::u16string(results), u"GUID=0&NAME=0&PATH=0&OFFSET=0&WIDTH=1&VALUE=07");
  firmware.boot_services()->free_pool(results);
  ASSERT_EQ(routing->export_config(routing, &results), Status::kSuccess);
  firmware.boot_services()->free_pool(results);
  const std::u16string response = header + u"&OFFSET=0&WIDTH=1&VALUE=09";
  ASSERT_EQ(routing->route_config(routing, response.c_str(), &progress), Status::kSuccess);
  EXPECT_EQ(requests, (std::vector<std::u16string>{request, u"(all)", response}));

  const std::u16string elsewhere = u"GUID=00&NAME=00&PATH=0104140000&OFFSET=0&WIDTH=1&VALUE=09";
  EXPECT_EQ(routing->route_config(routing, elsewhere.c_str(), &progress), Status::kNotFound);
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST_F(FirmwareTest, ExportProbesForItsSizeAndGivesTheListsBack) {
  const Bytes list = MakePackageList(kListGuid, {MakeStringPackage("en-US", {u"A", u"B"})});
  auto* database = firmware.hii().database();
  efi::HiiHandle handle = nullptr;
  ASSERT_EQ(database->new_package_list(database, reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()),
                                       nullptr, &handle),
            Status::kSuccess);
  uint64_t size = 0;
  EXPECT_EQ(database->export_package_lists(database, nullptr, &size, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(size, list.size());
  Bytes exported(size);
  ASSERT_EQ(database->export_package_lists(database, nullptr, &size,
                                           reinterpret_cast<efi::HiiPackageListHeader*>(exported.data())),
            Status::kSuccess);
  EXPECT_EQ(exported, list);
  uint64_t length = 0;
  EXPECT_EQ(database->list_package_lists(database, efi::hii_package::kForms, nullptr, &length, nullptr),
            Status::kNotFound);
  EXPECT_EQ(database->list_package_lists(database, efi::hii_package::kStrings, nullptr, &length, nullptr),
            Status::kBufferTooSmall);
  EXPECT_EQ(length, sizeof(efi::HiiHandle));
}

TEST_F(FirmwareTest, TextDrawnStraightToTheScreenLandsOnTheDisplay) {
  auto* font = firmware.hii().font();
  efi::ImageOutput screen{
      static_cast<uint16_t>(firmware.display().width()), static_cast<uint16_t>(firmware.display().height()), {}};
  screen.image.screen = firmware.display().protocol();
  efi::ImageOutput* target = &screen;
  efi::FontDisplayInfo info{};
  info.foreground_color = {0, 0xFF, 0, 0};
  info.background_color = {0, 0, 0, 0};
  ASSERT_EQ(font->string_to_image(font, efi::kHiiDirectToScreen | efi::kHiiOutFlagTransparent, u"W", &info, &target,
                                  100, 50, nullptr, nullptr, nullptr),
            Status::kSuccess);
  int green = 0;
  for (uint32_t y = 50; y < 69; ++y) {
    for (uint32_t x = 100; x < 108; ++x) green += firmware.display().Pixel(x, y) == info.foreground_color;
  }
  EXPECT_GT(green, 0);
  EXPECT_EQ(firmware.display().Pixel(99, 50), (efi::BltPixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kova::test
