#include "engine/settings/passwords.h"

#include <gtest/gtest.h>

#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr uint32_t kPasswords = 5;
constexpr uint16_t kUserPassword = 0x2302;
constexpr size_t kMaximum = 20;

Bytes Encoded(std::u16string_view text) { return EncodePasswordCopy(text, 2 * kMaximum); }

Bytes Wide(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) AppendBytes(bytes, c);
  return bytes;
}

TEST(PasswordEncoding, IsOneWayCaseBlindAndLeavesEmptyPasswordsEmpty) {
  EXPECT_EQ(Encoded(u"Secret1"), Encoded(u"sECRET1"));
  EXPECT_NE(Encoded(u"Secret1"), Encoded(u"Secret2"));
  EXPECT_EQ(Encoded(u""), Bytes(40, 0));
  const Bytes encoded = Encoded(u"abc");
  ASSERT_EQ(encoded.size(), 40u);
  EXPECT_TRUE(encoded[0] != 0 || encoded[1] != 0) << "an encoded password never reads as none";
  Bytes clear = Wide(u"ABC");
  EXPECT_FALSE(std::search(encoded.begin(), encoded.end(), clear.begin(), clear.end()) != encoded.end());
  // Past the digest the field is zero, and a text is cut to the field.
  EXPECT_EQ(Bytes(encoded.begin() + 32, encoded.end()), Bytes(8, 0));
  EXPECT_EQ(EncodePasswordCopy(u"abcdefghijklmnopqrstuvwxyz", 4), EncodePasswordCopy(u"AB", 4));
  EXPECT_EQ(EncodePasswordCopy(u"a", 1).size(), 1u);
}

class Passwords : public StoreTest {
 protected:
  Passwords() {
    StoreSeams seams = GetStoreSeams();
    seams.question_maximum = [](const ControlRecord&) { return static_cast<uint16_t>(kMaximum); };
    SetStoreSeams(seams);
    UseControls({{kUserPassword, kPasswords, 0, {}, {}, ControlRecord::kInUse, 13}});
    control_ = GetEngineTables()->controls()->front();
  }

  void StoreRecord(std::u16string_view first, std::u16string_view second, size_t size = 81) {
    Bytes record(size, 0);
    const Bytes a = Encoded(first), b = Encoded(second);
    std::copy(a.begin(), a.end(), record.begin());
    if (size >= 80) std::copy(b.begin(), b.end(), record.begin() + 40);
    firmware_.variables().Put(u"ZELBRWSetup", kEngineGuid, kNvBsRt, record);
  }

  ControlRecord control_;
};

TEST_F(Passwords, InstalledBitsNeedAWholeRecord) {
  const struct {
    std::u16string_view first, second;
    size_t size;
    uint8_t bits;
  } cases[] = {
      {u"", u"", 81, 0},          {u"user", u"", 81, 1},      {u"", u"admin", 81, 2},
      {u"user", u"admin", 81, 3}, {u"user", u"admin", 80, 0},
  };
  for (const auto& c : cases) {
    StoreRecord(c.first, c.second, c.size);
    ReleaseVariableCache();
    EXPECT_EQ(GetPasswordInstalledBits(), c.bits) << c.size;
  }
}

TEST_F(Passwords, ATypedTextMatchesTheStoredPasswordWhateverItsCase) {
  StoreRecord(u"Secret", u"");
  BuildCache();
  EXPECT_TRUE(ControlHasValue(control_));
  const struct {
    std::u16string_view typed;
    bool matches;
  } cases[] = {
      {u"Secret", true}, {u"SECRET", true}, {u"secret", true}, {u"Secre", false}, {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PasswordMatchesStored(control_, c.typed), c.matches) << c.typed.size();
  }
  // A text one character too long does not match, although its first 20 characters do.
  StoreRecord(u"ABCDEFGHIJKLMNOPQRST", u"");
  BuildCache();
  EXPECT_TRUE(PasswordMatchesStored(control_, u"abcdefghijklmnopqrst"));
  EXPECT_FALSE(PasswordMatchesStored(control_, u"abcdefghijklmnopqrstu"));

  StoreRecord(u"", u"");
  BuildCache();
  EXPECT_FALSE(ControlHasValue(control_));
  EXPECT_TRUE(PasswordMatchesStored(control_, u""));
}

TEST_F(Passwords, AShortRecordIsRewrittenWhole) {
  StoreRecord(u"user", u"admin", 80);
  ASSERT_EQ(EnsurePasswordVariable(), Status::kSuccess);
  const Bytes stored = Stored(u"ZELBRWSetup", kEngineGuid);
  ASSERT_EQ(stored.size(), 81u);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 40), Encoded(u"user"));
  EXPECT_EQ(stored[80], 0);
  EXPECT_EQ(GetPasswordInstalledBits(), 3);
  EXPECT_EQ(GetVariableCache().standard[kPasswords], stored);
}

TEST_F(Passwords, TheRepairReportsAFailedPreparation) {
  StoreRecord(u"user", u"", 80);
  StoreSeams seams = GetStoreSeams();
  seams.parse_form_packages = [] { return Status::kSuccess; };
  SetStoreSeams(seams);
  SetEngineTables(nullptr);
  EXPECT_EQ(EnsurePasswordVariable(), Status::kNotFound) << "no variable list, no cache";
}

}  // namespace
}  // namespace kova::test
