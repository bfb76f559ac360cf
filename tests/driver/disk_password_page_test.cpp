// The password page on a drive's password question: whether a password is set, and whether the current one is
// right, are the drive's to say, and a new password goes to the drive; the cached record then shows the drive's
// state and never holds the typed text.

#include <gtest/gtest.h>

#include <algorithm>

#include "board/disk_security.h"
#include "engine/store/variable_cache.h"
#include "gui/dialogs/password_page.h"
#include "post/security/disk_security.h"
#include "tests/engine/store_fixture.h"

namespace kova::gui {
namespace {

namespace vi = engine::variable_index;

// A password question at offset 18 (the user password) of the drive's record, 1 to 32 characters.
const Bytes kUserPasswordQuestion = {0x08, 0x80 | 17, 1, 0, 1, 0, 0x67, 0x21, 0x10, 0, 18, 0, 0, 1, 0, 32, 0};

class DiskPasswordPage : public test::StoreTest {
 protected:
  DiskPasswordPage() {
    firmware_.volumes().Add(u"disk", false);
    firmware_.variables().Put(u"IDESecDev", test::kEngineGuid, 2, Bytes(sizeof(post::IdeSecDev), 0));
    BuildCache();
    question_.control_type = engine::control_type::kPassword;
    question_.variable_index = vi::kDiskSecurity;
    question_.question_id = 0x2167;
    question_.question = kUserPasswordQuestion.data();
  }
  ~DiskPasswordPage() override {
    post::ResetDiskSecurityState();
    board::RemoveDiskSecurity();
  }

  void UseDrive(const board::DiskLock& lock) {
    ASSERT_EQ(board::InstallDiskSecurity(lock), Status::kSuccess);
    ASSERT_EQ(post::EnumerateSecurityDisks(), 1u);
    post::RefreshDiskSecurityStatus();
  }
  PasswordResult Validate(std::u16string current, std::u16string fresh, std::u16string confirm) {
    PasswordEntry entry{std::move(current), std::move(fresh), std::move(confirm)};
    return ValidatePasswordInput(question_, entry);
  }
  bool CachedTextIsBlank() {
    const Bytes record = Cached(vi::kDiskSecurity);
    return record.size() >= 18 + 64 &&
           std::all_of(record.begin() + 18, record.begin() + 18 + 64, [](uint8_t b) { return b == 0; });
  }

  engine::ControlRecord question_;
};

TEST_F(DiskPasswordPage, ALockedDriveAsksForItsOwnPasswordAndTakesTheNewOne) {
  UseDrive(board::DiskLock{"SECRET", ""});
  EXPECT_EQ(Validate(u"", u"fresh", u"fresh"), PasswordResult::kInvalid) << "the drive has a password";
  EXPECT_EQ(Validate(u"wrong", u"fresh", u"fresh"), PasswordResult::kWrongCurrent);
  EXPECT_EQ(Validate(u"secret", u"", u""), PasswordResult::kInvalid) << "a drive's password is not cleared here";
  EXPECT_EQ(Validate(u"secret", u"fresh", u"fresh"), PasswordResult::kStored);
  EXPECT_TRUE(CachedTextIsBlank());
  // The drive now holds the new password, upper-cased as drive passwords are.
  EXPECT_EQ(post::UnlockDisk(u"FRESH", *post::GetSecurityDisk(0), true), Status::kSuccess);
  EXPECT_NE(post::UnlockDisk(u"SECRET", *post::GetSecurityDisk(0), true), Status::kSuccess);
}

TEST_F(DiskPasswordPage, ADriveWithoutAPasswordTakesOneWithoutACurrentOne) {
  UseDrive(board::DiskLock{"", ""});
  EXPECT_EQ(Validate(u"", u"first", u"other"), PasswordResult::kInvalid);
  EXPECT_EQ(Validate(u"", u"first", u"first"), PasswordResult::kStored);
  EXPECT_TRUE(CachedTextIsBlank());
  const post::IdeSecDev record = LoadUnaligned<post::IdeSecDev>(Cached(vi::kDiskSecurity).data());
  EXPECT_EQ(record.enabled, 1) << "the cached record shows the drive's new state";
}

}  // namespace
}  // namespace kova::gui
