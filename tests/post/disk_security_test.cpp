#include "post/security/disk_security.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/disk_security.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/string_width.h"
#include "engine/store/variable_cache.h"
#include "kova/string_ids.h"
#include "platform/efi/block_io.h"
#include "platform/efi/simple_text_input.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/screen/text_screen.h"
#include "tests/firmware/test_firmware.h"
#include "tests/post/own_strings.h"

namespace kova::post {
namespace {

using board::DiskSecurityProtocol;

constexpr uint32_t kLockedCode = 0x03051004;

class DiskSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterOwnStrings(
        firmware_, {{strings::kInvalidPassword, u"Invalid Password"},
                    {strings::kDiskPasswordNotSupported, u"Setting password is not supported for this drive"},
                    {strings::kHddLocked, u"Invalid Password. HDD is Locked"},
                    {strings::kDriveHdd, u"HDD"},
                    {strings::kEnterUserDiskPassword, u"Enter User password:"},
                    {strings::kEnterMasterDiskPassword, u"Enter Master password:"},
                    {strings::kPowerOffToUnlock, u"Power-off the system and then power it on to unlock the drive"},
                    {strings::kEscForMasterPassword, u"Press ESC To Enter Master Password"}});
    ASSERT_EQ(engine::LocateHiiProtocols(), Status::kSuccess);
    disk_ = &firmware_.volumes().Add(u"disk", false);
  }

  void TearDown() override {
    ResetDiskSecurityState();
    board::RemoveDiskSecurity();
    GetTextScreen() = TextScreen();
    engine::ReleaseGlyphWidthCache();
    engine::SetOwnHiiHandle(nullptr);
  }

  // Types one line after another, each once the one before has been read.
  void TypeLines(std::vector<std::u16string> lines) {
    uint64_t at = 100;
    for (std::u16string& line : lines) {
      firmware_.events().At(at, [this, line = std::move(line)] {
        if (line == u"\x1b") {
          firmware_.keyboard().PressScan(efi::scan::kEsc);
        } else {
          firmware_.keyboard().Type(line);
        }
      });
      at += 100;
    }
  }

  DiskSecurityProtocol* Service() { return HandleProtocol<DiskSecurityProtocol>(disk_->disk_handle()); }
  uint16_t DriveStatus() {
    uint16_t status = 0;
    Service()->get_status(Service(), &status);
    return status;
  }
  bool Reported(uint32_t value) {
    const auto& reports = firmware_.status_codes().reports();
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.value == value; });
  }
  size_t Count(std::u16string_view text) {
    const std::u16string& all = firmware_.console().transcript();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::u16string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  test::TestFirmware firmware_;
  test::Volume* disk_ = nullptr;
};

TEST_F(DiskSecurity, ThreeWrongUserPasswordsLeadToTheMasterAndTwoMoreLeaveTheDriveLocked) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", "MASTER"}), Status::kSuccess);
  // The user password comes fourth, when the master password is asked: it must not unlock the drive.
  TypeLines({u"one\r", u"two\r", u"three\r", u"secret\r", u"five\r", u" "});
  RegisterDiskSecurityNotify();

  EXPECT_EQ(Count(u"Enter User password:"), 1u);
  EXPECT_EQ(Count(u"Enter Master password:"), 1u);
  EXPECT_GE(Count(u"Invalid Password. HDD is Locked"), 1u);
  EXPECT_TRUE(Reported(kLockedCode));
  EXPECT_TRUE(AnySecurityDiskLocked());
  // The drive counted all five.
  EXPECT_TRUE(DriveStatus() & board::disk_status::kAttemptsExpired);
  const auto record = ReadVariable(u"IDESecDev", kIdeSecDevGuid);
  ASSERT_TRUE(record && record->data.size() == sizeof(IdeSecDev));
  EXPECT_EQ(LoadUnaligned<IdeSecDev>(record->data.data()).disk_count, 1);
}

TEST_F(DiskSecurity, AnUnlockOnTheLastAttemptIsASuccessWithoutTheLockedNotice) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", "MASTER"}), Status::kSuccess);
  TypeLines({u"one\r", u"two\r", u"three\r", u"four\r", u"master\r"});
  RegisterDiskSecurityNotify();

  EXPECT_EQ(Count(u"HDD is Locked"), 0u);
  EXPECT_FALSE(Reported(kLockedCode));
  EXPECT_FALSE(AnySecurityDiskLocked());
  ASSERT_NE(GetSecurityDisk(0), nullptr);
  EXPECT_TRUE(GetSecurityDisk(0)->unlocked_with_master);
}

TEST_F(DiskSecurity, EscapeSkipsToTheMasterPromptOrEndsLockedWithoutOne) {
  {
    ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", "MASTER"}), Status::kSuccess);
    TypeLines({u"\x1b", u"MASTER\r"});
    RegisterDiskSecurityNotify();
    EXPECT_EQ(Count(u"Invalid Password"), 0u);
    EXPECT_GE(Count(u"Enter Master password:"), 1u);
    EXPECT_FALSE(AnySecurityDiskLocked());
  }
  ResetDiskSecurityState();
  board::RemoveDiskSecurity();
  {
    ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", ""}), Status::kSuccess);
    const size_t before = Count(u"Invalid Password. HDD is Locked");
    TypeLines({u"\x1b", u" "});
    RegisterDiskSecurityNotify();
    EXPECT_EQ(Count(u"Enter Master password:"), 1u);  // only from the first drive's prompt
    EXPECT_EQ(Count(u"Invalid Password. HDD is Locked"), before + 1);
    EXPECT_TRUE(AnySecurityDiskLocked());
  }
}

TEST_F(DiskSecurity, ALowerCasePasswordUnlocksAndTheFreezeWipesWhatUnlockedIt) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", ""}), Status::kSuccess);
  TypeLines({u"secret\r"});
  RegisterDiskSecurityNotify();
  ASSERT_FALSE(AnySecurityDiskLocked());
  DiskSecurityRecord* record = GetSecurityDisk(0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->password[0], 'S');

  FreezeSecurityDisks();
  EXPECT_TRUE(SecurityDisksFrozen());
  EXPECT_TRUE(DriveStatus() & board::disk_status::kFrozen);
  EXPECT_TRUE(std::all_of(record->password.begin(), record->password.end(), [](uint8_t b) { return b == 0; }));
}

// The machine's lock file locks the drive with its two passwords, which unlock it.
TEST_F(DiskSecurity, TheMachinesLockFileLocksTheDriveWithItsPasswords) {
  const std::string_view lock = "SECRET\nMASTER\n";
  firmware_.fw_cfg().AddFile("opt/kova/locked-disk",
                             ByteView(reinterpret_cast<const uint8_t*>(lock.data()), lock.size()));
  ASSERT_EQ(board::InstallDiskSecurity(), Status::kSuccess);
  EXPECT_TRUE(DriveStatus() & board::disk_status::kLocked);
  DrivePassword master;
  ToDrivePassword(u"master", master);
  EXPECT_EQ(Service()->unlock(Service(), board::DiskPassword::kMaster, master.data()), Status::kSuccess);
  EXPECT_FALSE(DriveStatus() & board::disk_status::kLocked);
  DrivePassword user;
  ToDrivePassword(u"secret", user);
  EXPECT_EQ(Service()->unlock(Service(), board::DiskPassword::kUser, user.data()), Status::kSuccess);
}

// Like a real drive, a locked one gives none of its blocks away, and its file systems show once it is unlocked.
TEST_F(DiskSecurity, ALockedDriveRefusesEveryBlockUntilItIsUnlocked) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", ""}), Status::kSuccess);
  auto* block_io = HandleProtocol<efi::BlockIoProtocol>(disk_->disk_handle());
  ASSERT_NE(block_io, nullptr);
  Bytes block(block_io->media->block_size, 0);
  const auto read = [&] {
    return block_io->read_blocks(block_io, block_io->media->media_id, 0, block.size(), block.data());
  };
  EXPECT_EQ(read(), Status::kDeviceError);
  EXPECT_EQ(block_io->write_blocks(block_io, block_io->media->media_id, 0, block.size(), block.data()),
            Status::kDeviceError);

  DrivePassword wrong{};
  EXPECT_EQ(Service()->unlock(Service(), board::DiskPassword::kUser, wrong.data()), Status::kAccessDenied);
  EXPECT_EQ(read(), Status::kDeviceError);
  TypeLines({u"secret\r"});
  RegisterDiskSecurityNotify();
  ASSERT_FALSE(AnySecurityDiskLocked());
  EXPECT_EQ(read(), Status::kSuccess);
}

TEST_F(DiskSecurity, AnExpiredDriveIsNotAskedAndNotReportedAsAWrongPassword) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", "MASTER"}), Status::kSuccess);
  DrivePassword wrong{};
  for (int i = 0; i < 5; ++i) Service()->unlock(Service(), board::DiskPassword::kUser, wrong.data());
  TypeLines({u" "});
  RegisterDiskSecurityNotify();
  EXPECT_GE(Count(u"Power-off the system"), 1u);
  EXPECT_EQ(Count(u"Enter User password:"), 0u);
  EXPECT_TRUE(AnySecurityDiskLocked());
}

TEST_F(DiskSecurity, SettingFromSetupReportsARefusalAndClearsWithTheRememberedPassword) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", ""}), Status::kSuccess);
  ASSERT_EQ(EnumerateSecurityDisks(), 1u);
  // Still locked: the drive takes no new password, and the caller must not take that for success.
  EXPECT_NE(DiskPasswordControlSet(engine::variable_index::kDiskSecurity, kUserPasswordOffset, u"new"),
            Status::kSuccess);
  EXPECT_EQ(DiskPasswordControlSet(engine::variable_index::kPasswords, kUserPasswordOffset, u"new"),
            Status::kUnsupported);

  ASSERT_EQ(UnlockDisk(u"secret", *GetSecurityDisk(0), true), Status::kSuccess);
  // Once unlocked, the drive still tells a wrong password from the right one.
  EXPECT_EQ(UnlockDisk(u"wrong", *GetSecurityDisk(0), true), Status::kAccessDenied);
  EXPECT_EQ(UnlockDisk(u"SECRET", *GetSecurityDisk(0), true), Status::kSuccess);
  EXPECT_EQ(DiskPasswordControlSet(engine::variable_index::kDiskSecurity, kUserPasswordOffset, u""), Status::kSuccess);
  EXPECT_FALSE(DriveStatus() & board::disk_status::kEnabled);
}

// A drive whose service is there but that cannot be asked (no controller on its path) takes no place in the table.
TEST_F(DiskSecurity, TheTableHoldsOnlyDrivesThatCouldBeAsked) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", ""}), Status::kSuccess);
  DiskSecurityProtocol stray = *Service();
  efi::Handle stray_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&stray_handle, &stray), Status::kSuccess);
  // The stray handle comes first in the firmware's order or last; either way the real drive is found.
  EXPECT_EQ(EnumerateSecurityDisks(), 1u);
  ASSERT_NE(GetSecurityDisk(0), nullptr);
  EXPECT_EQ(GetSecurityDisk(0)->handle, disk_->disk_handle());
  EXPECT_EQ(GetSecurityDisk(1), nullptr);
  EXPECT_EQ(GetSecurityDisk(0)->name, u"HDD0:KOVA FIXED DISK");
  UninstallProtocol(stray_handle, &stray);
}

TEST_F(DiskSecurity, TheSetupRecordShowsTheSelectedDrive) {
  ASSERT_EQ(board::InstallDiskSecurity(board::DiskLock{"SECRET", "MASTER"}), Status::kSuccess);
  Bytes items(35, 0);
  items[21] = 1;  // the board shows the master-password field
  firmware_.variables().Put(u"SIBoardItemControl",
                            {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}},
                            test::kNvBsRt, items);
  EXPECT_EQ(RefreshIdeSecDevForDisk(1), 0) << "no second drive";
  EXPECT_NE(RefreshIdeSecDevForDisk(0), 0);
  const auto stored = ReadVariable(u"IDESecDev", kIdeSecDevGuid);
  ASSERT_TRUE(stored && stored->data.size() == sizeof(IdeSecDev));
  const IdeSecDev record = LoadUnaligned<IdeSecDev>(stored->data.data());
  EXPECT_EQ(record.supported, 1);
  EXPECT_EQ(record.enabled, 1);
  EXPECT_EQ(record.locked, 1);
  EXPECT_EQ(record.user_password_set, 1);
  EXPECT_EQ(record.master_password_set, 1);
  EXPECT_EQ(record.no_user_access, 1) << "locked";
  EXPECT_EQ(record.master_password_shown, 1);
  // Without a cached record the setup's questions have nothing to check.
  EXPECT_EQ(DiskPasswordControlAction(kUserPasswordOffset, u"secret", true), Status::kNotFound);
}

TEST_F(DiskSecurity, ABusWithoutAModelSourceGivesAnEmptyModel) {
  ASSERT_EQ(board::InstallDiskSecurity(), Status::kSuccess);
  Service()->bus = static_cast<board::DiskBus>(7);
  ASSERT_EQ(EnumerateSecurityDisks(), 1u);
  EXPECT_EQ(GetSecurityDisk(0)->model, u"");
  EXPECT_EQ(GetSecurityDisk(0)->name, u"HDD0:");
}

TEST_F(DiskSecurity, WithoutSecurityDrivesIdeSecDevHoldsOnlyZeros) {
  RegisterDiskSecurityNotify();
  const auto record = ReadVariable(u"IDESecDev", kIdeSecDevGuid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->data, Bytes(sizeof(IdeSecDev), 0));
}

}  // namespace
}  // namespace kova::post
