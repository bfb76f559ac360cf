// The form sets that a firmware's own drivers register, shaped like those of the reference machine: every one that
// setup shows is parsed with all its questions.
#include <gtest/gtest.h>

#include <string>

#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_opcodes.h"
#include "fixtures/engine/firmware_like_forms.h"
#include "fixtures/engine/parser_forms.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;
namespace f = firmware_like_forms;

struct Kind {
  const char* name;
  const uint8_t* forms;
  uint32_t size;
  size_t form_count;
  size_t questions;
  int registrations;
  bool shown;
};

const Kind kKinds[] = {
    {"Secure Boot", f::kSecureBoot, f::kSecureBootSize, 17, 50, 1, true},
    {"iSCSI", f::kIscsi, f::kIscsiSize, 5, 204, 1, true},
    {"TLS", f::kTlsAuth, f::kTlsAuthSize, 5, 8, 1, true},
    {"RAM disk", f::kRamDisk, f::kRamDiskSize, 2, 7, 1, true},
    {"platform", f::kPlatform, f::kPlatformSize, 1, 4, 1, true},
    {"file explorer", f::kFileExplorer, f::kFileExplorerSize, 3, 6, 3, false},
    {"driver health", f::kDriverHealth, f::kDriverHealthSize, 1, 1, 1, true},
    {"VLAN", f::kVlan, f::kVlanSize, 2, 5, 1, true},
    {"IPv4", f::kIpv4, f::kIpv4Size, 1, 7, 1, true},
    {"IPv6", f::kIpv6, f::kIpv6Size, 3, 11, 1, true},
    {"HTTP boot", f::kHttpBoot, f::kHttpBootSize, 1, 3, 1, true},
    {"network boot ROM", f::kIpxe, f::kIpxeSize, 1, 28, 1, true},
};

bool IsQuestion(const uint8_t* op) {
  if (!op) return false;
  switch (op[0]) {
    case ifr::kOneOf:
    case ifr::kCheckbox:
    case ifr::kNumeric:
    case ifr::kPassword:
    case ifr::kAction:
    case ifr::kResetButton:
    case ifr::kRef:
    case ifr::kDate:
    case ifr::kTime:
    case ifr::kString:
    case ifr::kOrderedList:
      return true;
    default:
      return false;
  }
}

TEST(FirmwareForms, EveryFormSetThatSetupShowsIsParsedWithAllItsQuestions) {
  TestFirmware firmware;
  auto tables = EngineTables::Parse(ByteView(parser_forms::kBoardBlob, parser_forms::kBoardBlobSize));
  ASSERT_TRUE(tables.ok());
  SetEngineTables(std::move(*tables));

  std::vector<std::u16string> strings(140, u"Text");
  for (size_t q = 0; q < 40; ++q) strings[99 + q] = u"Name" + std::u16string(1, static_cast<char16_t>(u'A' + q));
  std::vector<std::vector<efi::HiiHandle>> handles(std::size(kKinds));
  uint32_t seed = 0;
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    for (int r = 0; r < kind.registrations; ++r) {
      std::vector<Bytes> packages{Bytes(kind.forms, kind.forms + kind.size)};
      // One driver registers two forms packages in one list; only the first describes its form set.
      if (k == 6) packages.push_back(packages.front());
      packages.push_back(MakeStringPackage(k == 11 ? "en-us" : "en-US", strings));
      const Bytes list = MakePackageList({0xABC00000 + seed++, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}, packages);
      efi::HiiHandle handle = nullptr;
      ASSERT_EQ(firmware.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                              &handle),
                Status::kSuccess);
      handles[k].push_back(handle);
    }
  }

  FormParser& parser = EnsureFormParser();
  ASSERT_EQ(parser.InitDynamicParsing(), Status::kSuccess);
  size_t total_questions = 0;
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    SCOPED_TRACE(kind.name);
    size_t pages = 0;
    size_t questions = 0;
    for (const auto& page : GetEngineTables()->pages()) {
      if (page.hii_handle != reinterpret_cast<HiiHandleValue>(handles[k].front())) continue;
      ++pages;
      for (const uint32_t c : page.controls) questions += IsQuestion((*GetEngineTables()->controls())[c].question);
    }
    EXPECT_EQ(pages, kind.shown ? kind.form_count : 0);
    EXPECT_EQ(questions, kind.shown ? kind.questions : 0);
    total_questions += questions;
  }
  EXPECT_GT(total_questions, 300u);
  EXPECT_EQ(parser.dynamic_page_count(), 10u) << "neither the hidden class nor driver health counts";

  // Each name/value question has a record of its own, named by its string.
  size_t named = 0;
  for (const auto& variable : GetEngineTables()->variables())
    named += (variable.flags & VariableRecord::kNameValueVarStore) && variable.name.starts_with(u"Name");
  EXPECT_EQ(named, 28u);
  ReleaseFormParser();
  SetEngineTables(nullptr);
}

}  // namespace
}  // namespace kova::test
