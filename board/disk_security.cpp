#include "board/disk_security.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <type_traits>

#include "board/fw_cfg.h"
#include "board/log.h"
#include "platform/board/disk_security.h"
#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr char kLockFile[] = "opt/kova/locked-disk";
// The drive's readiness, which the setup browser waits for.
constexpr efi::Guid kDiskSecurityReadyGuid = {
    0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x9B, 0x67, 0x6A}};
// A drive takes five wrong passwords; then only a power cycle lets it be asked again.
constexpr int kAttempts = 5;
constexpr size_t kModelWordFirst = 27;
constexpr char kFallbackModel[] = "KOVA FIXED DISK";

using Password = std::array<uint8_t, kDiskPasswordBytes>;

struct Drive {
  DiskSecurityProtocol protocol;  // first: the service's own record is found from its address
  efi::Handle handle = nullptr;
  // The drive's own block services, whose reads and writes a locked drive refuses: their original routines.
  efi::BlockIoProtocol* block_io = nullptr;
  decltype(efi::BlockIoProtocol::read_blocks) read_blocks = nullptr;
  decltype(efi::BlockIoProtocol::write_blocks) write_blocks = nullptr;
  efi::BlockIo2Protocol* block_io2 = nullptr;
  decltype(efi::BlockIo2Protocol::read_blocks_ex) read_blocks_ex = nullptr;
  decltype(efi::BlockIo2Protocol::write_blocks_ex) write_blocks_ex = nullptr;
  std::array<char, kDiskModelChars + 1> model{};
  Password user{};
  Password master{};
  bool user_set = false;
  bool master_set = false;
  bool locked = false;
  bool frozen = false;
  int attempts_left = kAttempts;

  ~Drive() {
    SecureZero(user.data(), user.size());
    SecureZero(master.data(), master.size());
  }
};

std::list<Drive>& Drives() {
  static std::list<Drive> drives;
  return drives;
}

Drive& Of(DiskSecurityProtocol* self) { return *reinterpret_cast<Drive*>(self); }

Password PasswordFrom(const uint8_t* bytes) {
  Password password{};
  if (bytes != nullptr) std::memcpy(password.data(), bytes, password.size());
  return password;
}

bool Same(const Password& a, const Password& b) {
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

Status EFIAPI GetStatus(DiskSecurityProtocol* self, uint16_t* status) {
  if (status == nullptr) return Status::kInvalidParameter;
  const Drive& drive = Of(self);
  *status = disk_status::kSupported;
  if (drive.user_set) *status |= disk_status::kEnabled;
  if (drive.locked) *status |= disk_status::kLocked;
  if (drive.frozen) *status |= disk_status::kFrozen;
  if (drive.attempts_left == 0) *status |= disk_status::kAttemptsExpired;
  return Status::kSuccess;
}

Status EFIAPI SetPassword(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password, uint16_t) {
  Drive& drive = Of(self);
  if (password == nullptr) return Status::kInvalidParameter;
  if (drive.locked || drive.frozen) return Status::kSecurityViolation;
  if (which == DiskPassword::kUser) {
    drive.user = PasswordFrom(password);
    drive.user_set = true;
  } else {
    drive.master = PasswordFrom(password);
    drive.master_set = true;
  }
  return Status::kSuccess;
}

Status EFIAPI Unlock(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password) {
  Drive& drive = Of(self);
  if (password == nullptr) return Status::kInvalidParameter;
  if (drive.frozen || drive.attempts_left == 0) return Status::kSecurityViolation;
  // An unlocked drive checks the password too, as setup relies on when it asks for the current one.
  Password typed = PasswordFrom(password);
  const bool right = which == DiskPassword::kUser ? drive.user_set && Same(typed, drive.user)
                                                  : drive.master_set && Same(typed, drive.master);
  SecureZero(typed.data(), typed.size());
  if (!right) {
    --drive.attempts_left;
    return Status::kAccessDenied;
  }
  drive.locked = false;
  drive.attempts_left = kAttempts;
  return Status::kSuccess;
}

Status EFIAPI DisablePassword(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password) {
  Drive& drive = Of(self);
  if (password == nullptr) return Status::kInvalidParameter;
  if (drive.locked || drive.frozen) return Status::kSecurityViolation;
  if (!drive.user_set) return Status::kSuccess;
  Password typed = PasswordFrom(password);
  const bool right =
      which == DiskPassword::kUser ? Same(typed, drive.user) : drive.master_set && Same(typed, drive.master);
  SecureZero(typed.data(), typed.size());
  if (!right) return Status::kAccessDenied;
  SecureZero(drive.user.data(), drive.user.size());
  drive.user_set = false;
  return Status::kSuccess;
}

Status EFIAPI FreezeLock(DiskSecurityProtocol* self) {
  Drive& drive = Of(self);
  if (drive.locked) return Status::kSecurityViolation;
  drive.frozen = true;
  Log("disk security: drive frozen");
  return Status::kSuccess;
}

Status EFIAPI GetPasswordFlags(DiskSecurityProtocol* self, uint32_t* flags) {
  if (flags == nullptr) return Status::kInvalidParameter;
  const Drive& drive = Of(self);
  *flags =
      (drive.user_set ? disk_password_flags::kUserSet : 0) | (drive.master_set ? disk_password_flags::kMasterSet : 0);
  return Status::kSuccess;
}

// A locked drive aborts every media access, as an ATA drive with the security feature set does.
constexpr Status kLockedAccess = Status::kDeviceError;

template <typename Service>
Drive* DriveOf(Service* service) {
  for (Drive& drive : Drives()) {
    if constexpr (std::is_same_v<Service, efi::BlockIoProtocol>) {
      if (drive.block_io == service) return &drive;
    } else {
      if (drive.block_io2 == service) return &drive;
    }
  }
  return nullptr;
}

Status EFIAPI GatedRead(efi::BlockIoProtocol* self, uint32_t media_id, efi::Lba lba, uint64_t size, void* buffer) {
  Drive* drive = DriveOf(self);
  if (drive == nullptr || drive->read_blocks == nullptr) return Status::kDeviceError;
  if (drive->locked) return kLockedAccess;
  return drive->read_blocks(self, media_id, lba, size, buffer);
}

Status EFIAPI GatedWrite(efi::BlockIoProtocol* self, uint32_t media_id, efi::Lba lba, uint64_t size,
                         const void* buffer) {
  Drive* drive = DriveOf(self);
  if (drive == nullptr || drive->write_blocks == nullptr) return Status::kDeviceError;
  if (drive->locked) return kLockedAccess;
  return drive->write_blocks(self, media_id, lba, size, buffer);
}

Status EFIAPI GatedReadEx(efi::BlockIo2Protocol* self, uint32_t media_id, efi::Lba lba, efi::BlockIoToken* token,
                          uint64_t size, void* buffer) {
  Drive* drive = DriveOf(self);
  if (drive == nullptr || drive->read_blocks_ex == nullptr) return Status::kDeviceError;
  if (drive->locked) return kLockedAccess;
  return drive->read_blocks_ex(self, media_id, lba, token, size, buffer);
}

Status EFIAPI GatedWriteEx(efi::BlockIo2Protocol* self, uint32_t media_id, efi::Lba lba, efi::BlockIoToken* token,
                           uint64_t size, const void* buffer) {
  Drive* drive = DriveOf(self);
  if (drive == nullptr || drive->write_blocks_ex == nullptr) return Status::kDeviceError;
  if (drive->locked) return kLockedAccess;
  return drive->write_blocks_ex(self, media_id, lba, token, size, buffer);
}

// Puts the drive's block services behind its lock. What was found on the drive before it was locked (partitions,
// file systems) goes, and comes back when the unlocked drive is connected again.
void GateMediaAccess(Drive& drive) {
  drive.block_io = HandleProtocol<efi::BlockIoProtocol>(drive.handle);
  if (drive.block_io != nullptr) {
    drive.read_blocks = drive.block_io->read_blocks;
    drive.write_blocks = drive.block_io->write_blocks;
    drive.block_io->read_blocks = GatedRead;
    drive.block_io->write_blocks = GatedWrite;
  }
  drive.block_io2 = HandleProtocol<efi::BlockIo2Protocol>(drive.handle);
  if (drive.block_io2 != nullptr) {
    drive.read_blocks_ex = drive.block_io2->read_blocks_ex;
    drive.write_blocks_ex = drive.block_io2->write_blocks_ex;
    drive.block_io2->read_blocks_ex = GatedReadEx;
    drive.block_io2->write_blocks_ex = GatedWriteEx;
  }
  if (drive.locked) GetBootServices()->disconnect_controller(drive.handle, nullptr, nullptr);
}

void UngateMediaAccess(Drive& drive) {
  if (drive.block_io != nullptr && drive.block_io->read_blocks == GatedRead) {
    drive.block_io->read_blocks = drive.read_blocks;
    drive.block_io->write_blocks = drive.write_blocks;
  }
  if (drive.block_io2 != nullptr && drive.block_io2->read_blocks_ex == GatedReadEx) {
    drive.block_io2->read_blocks_ex = drive.read_blocks_ex;
    drive.block_io2->write_blocks_ex = drive.write_blocks_ex;
  }
}

// The model from the drive's IDENTIFY data (words 27 to 46, two characters each, high byte first).
void ReadModel(efi::Handle handle, std::array<char, kDiskModelChars + 1>& model) {
  model.fill(' ');
  model[kDiskModelChars] = '\0';
  auto* disk_info = HandleProtocol<efi::DiskInfoProtocol>(handle);
  std::array<uint8_t, 512> identify{};
  uint32_t size = identify.size();
  if (disk_info != nullptr && IsOk(disk_info->identify(disk_info, identify.data(), &size)) && size >= 94) {
    for (size_t i = 0; i < kDiskModelChars; i += 2) {
      model[i] = static_cast<char>(identify[2 * kModelWordFirst + i + 1]);
      model[i + 1] = static_cast<char>(identify[2 * kModelWordFirst + i]);
    }
    return;
  }
  std::memcpy(model.data(), kFallbackModel, sizeof(kFallbackModel) - 1);
}

// A fixed whole disk on a SATA, NVMe or IDE connection.
std::optional<DiskBus> BusOf(efi::Handle handle) {
  auto* block_io = HandleProtocol<efi::BlockIoProtocol>(handle);
  if (block_io == nullptr || block_io->media == nullptr || block_io->media->logical_partition ||
      block_io->media->removable_media) {
    return std::nullopt;
  }
  const auto path = DevicePathOfHandle(handle);
  if (!path) return std::nullopt;
  const auto last = path->LastNode();
  if (!last || last->type != efi::device_path::kTypeMessaging) return std::nullopt;
  if (last->sub_type == efi::device_path::kMessagingNvme) return DiskBus::kNvme;
  if (last->sub_type == efi::device_path::kMessagingSata) {
    return HandleProtocol<efi::DiskInfoProtocol>(handle) != nullptr ? DiskBus::kAhci : DiskBus::kIde;
  }
  if (last->sub_type == efi::device_path::kMessagingAtapi) return DiskBus::kIde;
  return std::nullopt;
}

// The machine's lock file: the user password, a newline, the master password. The two passwords are kept as
// places in the file's own bytes, so that they stay right when the record is copied.
struct LockText {
  std::array<char, 2 * kDiskPasswordBytes + 2> bytes{};
  size_t user_length = 0;
  size_t master_start = 0;
  size_t master_length = 0;
  std::string_view user() const { return {bytes.data(), user_length}; }
  std::string_view master() const { return {bytes.data() + master_start, master_length}; }
};
std::optional<LockText> ReadLockFile() {
  if (!FwCfgPresent()) return std::nullopt;
  const auto file = FwCfgFind(kLockFile);
  if (!file || file->size >= sizeof(LockText::bytes)) return std::nullopt;
  LockText text;
  if (!FwCfgRead(*file, MutableByteView(reinterpret_cast<uint8_t*>(text.bytes.data()), file->size))) {
    return std::nullopt;
  }
  const std::string_view all(text.bytes.data(), file->size);
  const size_t newline = all.find('\n');
  text.user_length = std::min(newline, all.size());
  if (newline != std::string_view::npos) {
    text.master_start = newline + 1;
    const std::string_view rest = all.substr(text.master_start);
    text.master_length = std::min(rest.find('\n'), rest.size());
  }
  return text;
}

Password AsPassword(std::string_view text) {
  Password password{};
  std::memcpy(password.data(), text.data(), std::min(text.size(), password.size()));
  return password;
}

}  // namespace

Status InstallDiskSecurity(std::optional<DiskLock> lock) {
  std::optional<LockText> file;
  if (!lock) {
    file = ReadLockFile();
    if (file) lock = DiskLock{file->user(), file->master()};
  }
  size_t installed = 0;
  for (efi::Handle handle : LocateHandles<efi::BlockIoProtocol>()) {
    const auto bus = BusOf(handle);
    if (!bus || HandleProtocol<DiskSecurityProtocol>(handle) != nullptr) continue;
    Drive& drive = Drives().emplace_back();
    drive.handle = handle;
    ReadModel(handle, drive.model);
    drive.protocol = {GetStatus,          SetPassword, Unlock, DisablePassword, FreezeLock, nullptr, GetPasswordFlags,
                      drive.model.data(), *bus,        0,      nullptr,         nullptr};
    // Only the first drive is the test's locked one.
    if (lock && installed == 0 && !lock->user.empty()) {
      drive.user = AsPassword(lock->user);
      drive.user_set = true;
      drive.locked = true;
      if (!lock->master.empty()) {
        drive.master = AsPassword(lock->master);
        drive.master_set = true;
      }
    }
    if (IsError(InstallProtocol(&handle, &drive.protocol))) {
      Drives().pop_back();
      continue;
    }
    if (drive.locked) GateMediaAccess(drive);
    GetBootServices()->install_protocol_interface(&handle, &kDiskSecurityReadyGuid, efi::InterfaceType::kNative,
                                                  nullptr);
    ++installed;
  }
  if (file) SecureZero(file->bytes.data(), file->bytes.size());
  if (installed == 0) return Status::kNotFound;
  Log("disk security on %zu drives%s", installed, lock ? ", the first locked" : "");
  return Status::kSuccess;
}

void RemoveDiskSecurity() {
  efi::BootServices* boot = GetBootServices();
  for (Drive& drive : Drives()) {
    UngateMediaAccess(drive);
    if (boot == nullptr) break;
    boot->uninstall_protocol_interface(drive.handle, &kDiskSecurityReadyGuid, nullptr);
    boot->uninstall_protocol_interface(drive.handle, &DiskSecurityProtocol::kGuid, &drive.protocol);
  }
  Drives().clear();
}

}  // namespace kova::board
