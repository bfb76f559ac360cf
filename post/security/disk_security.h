#pragma once
// Drives locked with an ATA security password. The platform publishes one disk-security service for each such
// drive; this keeps a table of them, asks at power-on for the password of every locked drive and unlocks it,
// mirrors each drive's state into "IDESecDev" for the setup pages, sets and clears drive passwords from setup, and
// freezes every drive before an operating system starts. The passwords that unlocked the drives are kept only until
// that freeze (clearing a password is impossible afterwards anyway).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "platform/board/disk_security.h"
#include "platform/efi/base.h"

namespace kova::post {

// "IDESecDev": the setup pages' view of the selected drive, 146 bytes of u16 fields.
inline constexpr efi::Guid kIdeSecDevGuid = {
    0x3DD0DE67, 0x02D7, 0x4129, {0x91, 0x4A, 0x9F, 0x37, 0x7C, 0xC3, 0x4B, 0x0D}};
struct IdeSecDev {
  uint16_t disk_count;
  uint16_t supported;
  uint16_t enabled;
  uint16_t locked;
  uint16_t frozen;
  uint16_t user_password_set;
  uint16_t master_password_set;
  uint16_t no_user_access;  // locked, unlocked with the master password, or without a user password
  uint16_t master_password_shown;
  char16_t user_password[32];  // the password questions' own fields
  char16_t master_password[32];
};
static_assert(sizeof(IdeSecDev) == 146);
inline constexpr uint16_t kUserPasswordOffset = 18;
inline constexpr uint16_t kMasterPasswordOffset = 82;

// A password as the user typed it, at most kDiskPasswordBytes characters; wiped when it goes.
class TypedPassword {
 public:
  TypedPassword() = default;
  explicit TypedPassword(std::u16string_view text);
  TypedPassword(const TypedPassword&) = delete;
  TypedPassword& operator=(const TypedPassword&) = delete;
  ~TypedPassword() { Wipe(); }

  // False when the text is already full.
  bool Append(char16_t character);
  void RemoveLast();
  void Wipe();
  std::u16string_view text() const { return {characters_.data(), length_}; }
  size_t size() const { return length_; }

 private:
  std::array<char16_t, board::kDiskPasswordBytes> characters_{};
  size_t length_ = 0;
};

// A password as the drive takes it: letters a to z upper-cased, each character's low byte, zero-padded. Drives
// locked with such passwords rely on exactly this form.
using DrivePassword = std::array<uint8_t, board::kDiskPasswordBytes + 1>;
void ToDrivePassword(std::u16string_view typed, DrivePassword& out);

struct DiskSecurityRecord {
  board::DiskSecurityProtocol* security = nullptr;
  efi::Handle handle = nullptr;
  std::u16string model;
  std::u16string name;  // as the prompt's title and the setup page show it
  uint16_t model_token = 0;
  uint16_t name_token = 0;
  bool locked = false;  // when the table was built; cleared by an unlock
  bool unlocked_with_master = false;
  bool prompted = false;
  // The password that unlocked the drive, for clearing it from setup; wiped at the freeze.
  DrivePassword password{};
};

// The box in which a drive password is asked. Its texts are string ids of the driver's own package (0 for an empty
// line). The driver connects the POST flow's password box, which an outside POST UI provider may take over; the
// default draws on the POST text screen and reads ConIn.
class DiskPasswordBox {
 public:
  virtual ~DiskPasswordBox() = default;
  // A new box with the title, `width` cells wide inside.
  virtual void Open(uint16_t title_id, int width) = 0;
  // The line above the input line and the one below it.
  virtual void ShowPrompt(uint16_t above_id, uint16_t below_id) = 0;
  // Reads up to the password's length of masked characters; false at ESC or when input fails.
  virtual bool ReadMasked(TypedPassword& into) = 0;
  // A notice in the box; with `wait`, it stays until a key is pressed.
  virtual void ShowNotice(uint16_t text_id, bool wait) = 0;
  virtual void Close() = 0;
};
// Null puts the default box back.
void SetDiskPasswordBox(DiskPasswordBox* box);
// How a refusal is told to the user from setup; by default a notice in the password box, until a key.
void SetDiskSecurityMessage(void (*show)(std::u16string_view text));
void ShowDiskSecurityMessage(uint16_t text_id);

// The arrival of disk-security services: the handler of the POST password check hook.
uint64_t RegisterDiskSecurityNotify();

// The table of security drives, built (or kept, when the drives are the same) on each call; the number of drives.
size_t EnumerateSecurityDisks();
// A drive of the table (built first when there is none); null past the end.
DiskSecurityRecord* GetSecurityDisk(size_t index);

// Asks for the password of every locked drive not asked yet, unless the drives are frozen.
void UnlockAllSecurityDisks();
// Up to three user and, when the drive has a master password, two master attempts. Success when the drive was
// unlocked; EFI_ACCESS_DENIED when it stays locked.
Status PromptDiskPassword(uint16_t title_id, DiskSecurityRecord& record);

// EFI_ACCESS_DENIED for a wrong password.
Status UnlockDisk(std::u16string_view password, DiskSecurityRecord& record, bool user);
// Sets a password, or with an empty one clears it with the password that unlocked the drive. EFI_NOT_FOUND (after
// telling the user) for a drive without a record, EFI_ACCESS_DENIED for a locked one, otherwise the drive's answer.
Status SetDiskPassword(size_t index, std::u16string_view password, bool user);

// Fills the drive fields of an "IDESecDev" image for a drive and makes it the selected one; false when there is
// no such drive.
bool ReadDiskSecurityStatus(IdeSecDev& record, size_t index);
// Updates "IDESecDev" in NVRAM for a drive; its display-name string id, 0 when there is none.
uint16_t RefreshIdeSecDevForDisk(size_t index);
// Updates the cached "IDESecDev" for the selected drive.
void RefreshDiskSecurityStatus();

// The setup's drive-password questions, by their storage offset in "IDESecDev". Checking: EFI_NOT_FOUND without a
// cached record, EFI_UNSUPPORTED when the drive is not enabled, has no master password for the master question,
// or (with `apply`) refuses the password.
Status DiskPasswordControlAction(uint16_t storage_offset, std::u16string_view password, bool apply);
// Setting: EFI_UNSUPPORTED for a question of another variable, SetDiskPassword's failure when the drive refused,
// success once the drive took it (the caller then must not write the typed text into the cache).
Status DiskPasswordControlSet(uint32_t variable_index, uint16_t storage_offset, std::u16string_view password);

// Sends the freeze to every drive, once per boot, and wipes every kept password. Before every launch, and the
// setup-state interface's third operation.
void FreezeSecurityDisks();
bool SecurityDisksFrozen();
// Whether a drive of the table is still locked.
bool AnySecurityDiskLocked();

// Forgets the table, the freeze and the arrival registration, as a new power-on does.
void ResetDiskSecurityState();

}  // namespace kova::post
