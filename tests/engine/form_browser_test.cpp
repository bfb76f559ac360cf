#include "engine/browser/form_browser.h"

#include <gtest/gtest.h>

#include <map>

#include "common/config_strings.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/route_state.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "tests/engine/config_driver.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kStoreGuid = efi::kSetupVariableGuid;

std::map<uint32_t, Bytes> Cache;
std::vector<std::u16string> Boxes;
int DiscardCount = 0;
std::vector<size_t> SessionHandleCounts;

class FormBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    Cache = {{0, {0x01, 0x02, 0x03, 0x04}}, {1, {0xAA, 0xBB}}, {2, {0x10, 0x20}}, {3, {0x55}}};
    Boxes.clear();
    DiscardCount = 0;
    SessionHandleCounts.clear();
    auto tables = std::make_unique<EngineTables>();
    auto merged = std::make_unique<TableSet>();
    merged->variables = {
        Record(u"Setup", 4, first_.list()),
        Record(u"Shared", 2, first_.list()),
        Record(u"Shared", 2, second_.list()),
        Record(u"Mode", 1, first_.list(), VariableRecord::kNameValueVarStore),
        Record(u"Direct", 1, first_.list(), VariableRecord::kEfiVarStore),
    };
    tables->InstallMergedTables(std::move(merged));
    SetEngineTables(std::move(tables));
    FormBrowserSeams seams;
    seams.cache_copy = [](uint32_t index) -> std::optional<Bytes> {
      const auto found = Cache.find(index);
      if (found == Cache.end()) return std::nullopt;
      return found->second;
    };
    seams.cache_set = [](uint32_t index, size_t offset, ByteView data) {
      Bytes& entry = Cache[index];
      std::copy(data.begin(), data.end(), entry.begin() + static_cast<ptrdiff_t>(offset));
      return Status::kSuccess;
    };
    seams.message_box = [](const char16_t* title, const char16_t*, uint8_t) { Boxes.emplace_back(title); };
    seams.has_form_set = [](efi::HiiHandle handle) { return handle != nullptr; };
    seams.discard_pending_form_updates = [] { ++DiscardCount; };
    seams.run_graphical_setup = [] {
      // The parser reads its package lists from the session that the call opened.
      const FormBrowserSession& session = GetFormBrowserSession();
      EXPECT_TRUE(session.active);
      SessionHandleCounts.push_back(session.handles.size());
      return Status::kSuccess;
    };
    SetFormBrowserSeams(seams);
  }
  void TearDown() override {
    SetEngineTables(nullptr);
    SetFormBrowserSeams({});
  }

  static VariableRecord Record(std::u16string name, uint16_t size, efi::HiiHandle list, uint32_t flags = 0) {
    VariableRecord record;
    record.vendor_guid = kStoreGuid;
    record.name = std::move(name);
    record.size = size;
    record.flags = flags;
    record.hii_handle = reinterpret_cast<HiiHandleValue>(list);
    return record;
  }

  Status Call(uint64_t* size, efi::Char16* data, bool retrieve, const efi::Guid* guid, const char16_t* name) {
    efi::FormBrowser2Protocol* browser = GetFormBrowser2();
    return browser->browser_callback(browser, size, data, retrieve, guid, name);
  }

  TestFirmware firmware_;
  ConfigDriver first_{firmware_, 1};
  ConfigDriver second_{firmware_, 2};
};

TEST_F(FormBrowser, ACallbackIsServedOnlyWhileTheEngineCallsADriver) {
  uint64_t size = 0;
  EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kUnsupported);
  const ScopedDriverRoute route;
  EXPECT_EQ(Call(nullptr, nullptr, true, nullptr, nullptr), Status::kInvalidParameter);
  size = 8;
  EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kInvalidParameter);
}

TEST_F(FormBrowser, RetrieveTellsTheSizeAndGivesTheBlockWithoutItsHeader) {
  const ScopedDriverRoute route;
  const ScopedCallbackContext context({reinterpret_cast<HiiHandleValue>(first_.list()), 0});
  const std::u16string expected = u"OFFSET=0&WIDTH=4&VALUE=04030201";
  uint64_t size = 0;
  EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(char16_t));
  std::u16string data(expected.size() + 1, u'?');
  EXPECT_EQ(Call(&size, data.data(), true, nullptr, nullptr), Status::kSuccess);
  EXPECT_EQ(std::u16string(data.c_str()), expected);
}

TEST_F(FormBrowser, AStoreLandsAtEachBlocksOffsetInsideTheVariable) {
  const ScopedDriverRoute route;
  const ScopedCallbackContext context({reinterpret_cast<HiiHandleValue>(first_.list()), 0});
  std::u16string results = u"OFFSET=2&WIDTH=1&VALUE=7F&OFFSET=3&WIDTH=4&VALUE=00000099";
  uint64_t size = (results.size() + 1) * sizeof(char16_t);
  EXPECT_EQ(Call(&size, results.data(), false, &kStoreGuid, u"Setup"), Status::kSuccess);
  EXPECT_EQ(Cache[0], (Bytes{0x01, 0x02, 0x7F, 0x99}));
}

TEST_F(FormBrowser, AGuidAndNameChooseTheCallersOwnVariable) {
  const ScopedDriverRoute route;
  const struct {
    efi::HiiHandle caller;
    uint32_t index;
  } cases[] = {{first_.list(), 1}, {second_.list(), 2}, {nullptr, 2}};
  for (const auto& c : cases) {
    const ScopedCallbackContext context({reinterpret_cast<HiiHandleValue>(c.caller), 0});
    std::u16string results = u"OFFSET=0&WIDTH=1&VALUE=EE";
    uint64_t size = (results.size() + 1) * sizeof(char16_t);
    Cache[1] = {0xAA, 0xBB};
    Cache[2] = {0x10, 0x20};
    EXPECT_EQ(Call(&size, results.data(), false, &kStoreGuid, u"Shared"), Status::kSuccess);
    EXPECT_EQ(Cache[c.index][0], 0xEE);
  }
}

TEST_F(FormBrowser, StoresThatTheBrowserDoesNotHoldAreRefused) {
  const ScopedDriverRoute route;
  uint64_t size = 0;
  const auto context_for = [&](uint32_t index) {
    return ScopedCallbackContext({reinterpret_cast<HiiHandleValue>(first_.list()), index});
  };
  {
    const auto context = context_for(3);  // a name/value store
    EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kUnsupported);
    std::u16string results = u"OFFSET=0&WIDTH=1&VALUE=01";
    size = (results.size() + 1) * sizeof(char16_t);
    EXPECT_EQ(Call(&size, results.data(), false, nullptr, nullptr), Status::kUnsupported);
  }
  {
    const auto context = context_for(4);  // read straight from NVRAM
    size = 0;
    EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kInvalidParameter);
  }
  {
    const auto context = context_for(9);  // beyond the list: nothing to do
    size = 0;
    EXPECT_EQ(Call(&size, nullptr, true, nullptr, nullptr), Status::kSuccess);
  }
  size = 0;
  EXPECT_EQ(Call(&size, nullptr, true, &kStoreGuid, u"Mode"), Status::kNotFound);
  EXPECT_EQ(Call(&size, nullptr, true, &kStoreGuid, nullptr), Status::kNotFound);
}

TEST_F(FormBrowser, SendFormRunsOneSessionOverTheListsWithForms) {
  efi::FormBrowser2Protocol* browser = GetFormBrowser2();
  efi::HiiHandle handles[] = {nullptr, first_.list()};
  EXPECT_EQ(browser->send_form(browser, handles, 2, nullptr, 0, nullptr, nullptr), Status::kSuccess);
  EXPECT_EQ(SessionHandleCounts, std::vector<size_t>{1});
  EXPECT_FALSE(GetFormBrowserSession().active);
  EXPECT_TRUE(GetFormBrowserSession().handles.empty());

  efi::HiiHandle none[] = {nullptr};
  EXPECT_EQ(browser->send_form(browser, none, 1, nullptr, 0, nullptr, nullptr), Status::kNotFound);
  DiscardCount = 0;
  EXPECT_EQ(browser->send_form(browser, nullptr, 1, nullptr, 0, nullptr, nullptr), Status::kInvalidParameter);
  EXPECT_EQ(DiscardCount, 1);
  EXPECT_EQ(SessionHandleCounts.size(), 1u);
}

TEST_F(FormBrowser, SendFormIsRefusedWhileSetupRuns) {
  FormBrowserSeams seams = GetFormBrowserSeams();
  seams.session_active = [] { return true; };
  SetFormBrowserSeams(seams);
  efi::FormBrowser2Protocol* browser = GetFormBrowser2();
  efi::HiiHandle handles[] = {first_.list()};
  EXPECT_EQ(browser->send_form(browser, handles, 1, nullptr, 0, nullptr, nullptr), Status::kUnsupported);
  EXPECT_EQ(Boxes, std::vector<std::u16string>{u"SendForm Unsupported"});
  EXPECT_TRUE(SessionHandleCounts.empty());
}

TEST_F(FormBrowser, APriorFormBrowserIsRemoved) {
  efi::FormBrowser2Protocol foreign = *GetFormBrowser2();
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &foreign), Status::kSuccess);
  RemovePriorFormBrowser();
  EXPECT_EQ(LocateProtocol<efi::FormBrowser2Protocol>(), nullptr);
  RemovePriorFormBrowser();  // none left: nothing happens
}

}  // namespace
}  // namespace kova::test
