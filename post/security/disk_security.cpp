#include "post/security/disk_security.h"

#include <algorithm>

#include "common/wide_format.h"
#include "common/wide_text.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/status_report.h"
#include "engine/hooks/hooks.h"
#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "kova/string_ids.h"
#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/simple_text_output.h"
#include "platform/efi/status_code.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/flow/post_state.h"
#include "post/screen/text_screen.h"
#include "post/security/password_box.h"

namespace kova::post {
namespace {

using board::DiskSecurityProtocol;
namespace status_bit = board::disk_status;
namespace flag_bit = board::disk_password_flags;

// The security driver installs this on each drive once the drive is ready to be asked.
constexpr efi::Guid kDiskSecurityReadyGuid = {
    0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x9B, 0x67, 0x6A}};
// Marks each drive that this side has seen, and the end of each pass.
constexpr efi::Guid kDiskSeenGuid = {0x1FD29BE6, 0x70D0, 0x42A4, {0xA6, 0xE7, 0xE5, 0xD1, 0x0E, 0x6A, 0xC3, 0x76}};
constexpr efi::Guid kDiskPassDoneGuid = {0x6DE538E4, 0xE391, 0x4881, {0x80, 0x6C, 0xC8, 0xF9, 0x66, 0xFB, 0xEE, 0x35}};
constexpr efi::Guid kPromptStartEventGuid = {
    0x8E8D584A, 0x6E32, 0x44BF, {0xB9, 0x6E, 0x1D, 0x27, 0x07, 0xC4, 0xEB, 0x5C}};
constexpr efi::Guid kPromptEndEventGuid = {
    0xE22AF903, 0xFD6F, 0x4D22, {0x94, 0xCE, 0xF8, 0x49, 0xC6, 0x14, 0xC3, 0x45}};
// "SIBoardItemControl" (kBoardItemControlGuid): byte 21 shows the master-password field of the setup page.
constexpr size_t kBoardItemControlSize = 35;
constexpr size_t kShowMasterPasswordByte = 21;

constexpr uint32_t kIdeSecDevAttributes = efi::kVariableBootServiceAccess;
constexpr int kUserAttempts = 3;
constexpr int kAllAttempts = 5;
constexpr int kMinimumBoxWidth = 32;
constexpr size_t kMaxNameChars = 60;
constexpr efi::StatusCodeType kLockedCodeType = efi::kErrorCode | efi::kErrorMajor;
constexpr efi::StatusCodeValue kLockedCodeValue = 0x03051004;
constexpr uint8_t kPlainAttribute = 0x0F;

struct DiskSecurityState {
  std::vector<DiskSecurityRecord> records;
  std::vector<efi::Handle> last_handles;
  bool built = false;
  bool frozen = false;
  size_t selected = 0;
  // What the security drivers are told about the table.
  uint32_t count = 0;
  void* table = nullptr;
  ScopedEvent arrival;
  void* registration = nullptr;
  bool first_pass = true;
  efi::Handle pass_done_handle = nullptr;
  DiskPasswordBox* box = nullptr;
  void (*message)(std::u16string_view text) = nullptr;
};

DiskSecurityState& State() {
  static DiskSecurityState state;
  return state;
}

std::u16string OwnString(uint16_t id) {
  return engine::FetchHiiString(engine::GetOwnHiiHandle(), id).value_or(std::u16string());
}

uint16_t ReadStatus(const DiskSecurityRecord& record) {
  uint16_t status = 0;
  if (record.security == nullptr || IsError(record.security->get_status(record.security, &status))) return 0;
  return status;
}

uint32_t ReadFlags(const DiskSecurityRecord& record) {
  uint32_t flags = 0;
  if (record.security == nullptr || IsError(record.security->get_password_flags(record.security, &flags))) return 0;
  return flags;
}

// The model that the security driver keeps, its trailing blanks removed in the driver's copy too. Empty for a bus
// whose driver keeps none.
std::u16string TakeModel(DiskSecurityProtocol& security) {
  if (security.model == nullptr || security.bus > board::DiskBus::kNvme) return {};
  size_t length = 0;
  while (length < board::kDiskModelChars && security.model[length] != '\0') ++length;
  while (length > 0 && security.model[length - 1] == ' ') security.model[--length] = '\0';
  return AsciiToWide(std::string_view(security.model, length));
}

bool HasPciNode(efi::Handle handle) {
  const auto path = DevicePathOfHandle(handle);
  if (!path) return false;
  for (const DevicePathNode node : *path) {
    if (node.Is(efi::device_path::kTypeHardware, efi::device_path::kHardwarePci)) return true;
  }
  return false;
}

// A new record for a drive, or nothing when the drive cannot be asked.
std::optional<DiskSecurityRecord> NewRecord(efi::Handle handle, size_t counted_before) {
  DiskSecurityState& state = State();
  auto* security = HandleProtocol<DiskSecurityProtocol>(handle);
  if (security == nullptr) return std::nullopt;
  security->browser_disk_count = &state.count;
  security->browser_disk_table = &state.table;
  std::optional<uint32_t> port;
  if (security->bus == board::DiskBus::kAhci) {
    auto* disk_info = HandleProtocol<efi::DiskInfoProtocol>(handle);
    if (disk_info == nullptr) return std::nullopt;
    uint32_t channel = 0;
    uint32_t device = 0;
    if (!HasPciNode(handle) || IsError(disk_info->which_ide(disk_info, &channel, &device))) return std::nullopt;
    port = channel;
  } else if (!HasPciNode(handle)) {
    return std::nullopt;
  }
  DiskSecurityRecord record;
  record.security = security;
  record.handle = handle;
  uint16_t status = 0;
  if (IsError(security->get_status(security, &status))) return std::nullopt;
  record.locked = (status & status_bit::kLocked) != 0;
  record.model = TakeModel(*security);
  if (security->bus == board::DiskBus::kNvme) {
    record.name = record.model;
  } else if (port) {
    record.name = Sprintf(u"%s%d:%s", u"P", static_cast<int>(*port), record.model.c_str());
  } else {
    record.name = Sprintf(u"%s%d:%s", OwnString(strings::kDriveHdd).c_str(), static_cast<int>(counted_before),
                          record.model.c_str());
  }
  if (record.name.size() > kMaxNameChars) record.name.resize(kMaxNameChars);
  const efi::HiiHandle own = engine::GetOwnHiiHandle();
  if (own != nullptr) {
    record.model_token = engine::AddStringToAllLanguages(own, record.model);
    record.name_token = engine::AddStringToAllLanguages(own, record.name);
  }
  return record;
}

void WriteIdeSecDev(const IdeSecDev& record) {
  (void)WriteVariable(u"IDESecDev", kIdeSecDevGuid, kIdeSecDevAttributes, BytesOf(record));
}

// The record as the setup pages start from it: the count, and nothing else.
void ResetIdeSecDev(size_t count) {
  IdeSecDev record{};
  record.disk_count = static_cast<uint16_t>(count);
  WriteIdeSecDev(record);
}

void WipePassword(DrivePassword& password) { SecureZero(password.data(), password.size()); }

DiskPasswordBox& Box() {
  DiskSecurityState& state = State();
  return state.box != nullptr ? *state.box : DefaultDiskPasswordBox();
}

// Keeps the graphics screen (the logo) across a prompt that draws text over it.
class SavedGraphicsScreen {
 public:
  SavedGraphicsScreen() {
    gop_ = LocateProtocol<efi::GraphicsOutputProtocol>();
    if (gop_ == nullptr || gop_->mode == nullptr || gop_->mode->info == nullptr) return;
    width_ = gop_->mode->info->horizontal_resolution;
    height_ = gop_->mode->info->vertical_resolution;
    auto pixels = PoolBuffer::Allocate(size_t{width_} * height_ * sizeof(efi::BltPixel));
    if (!pixels) return;
    if (IsError(gop_->blt(gop_, reinterpret_cast<efi::BltPixel*>(pixels->data()), efi::BltOperation::kVideoToBltBuffer,
                          0, 0, 0, 0, width_, height_, 0))) {
      return;
    }
    pixels_ = std::move(*pixels);
  }
  ~SavedGraphicsScreen() {
    if (pixels_.empty()) return;
    gop_->blt(gop_, reinterpret_cast<efi::BltPixel*>(pixels_.data()), efi::BltOperation::kBufferToVideo, 0, 0, 0, 0,
              width_, height_, 0);
  }
  SavedGraphicsScreen(const SavedGraphicsScreen&) = delete;
  SavedGraphicsScreen& operator=(const SavedGraphicsScreen&) = delete;

 private:
  efi::GraphicsOutputProtocol* gop_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  PoolBuffer pixels_;
};

enum class Attempt { kUnlocked, kWrong, kEscaped, kExpired };

Attempt TryOnce(DiskSecurityRecord& record, bool user, int attempt) {
  DiskPasswordBox& box = Box();
  if (ReadStatus(record) & status_bit::kAttemptsExpired) {
    FlowLog("drive password: attempts expired");
    box.ShowNotice(strings::kPowerOffToUnlock, true);
    return Attempt::kExpired;
  }
  FlowLog("drive password: %s attempt %d", user ? "user" : "master", attempt);
  box.ShowPrompt(user ? strings::kEnterUserDiskPassword : strings::kEnterMasterDiskPassword,
                 user ? strings::kEscForMasterPassword : uint16_t{0});
  TypedPassword typed;
  if (!box.ReadMasked(typed)) return Attempt::kEscaped;
  return IsOk(UnlockDisk(typed.text(), record, user)) ? Attempt::kUnlocked : Attempt::kWrong;
}

int PromptWidth() {
  int width = kMinimumBoxWidth;
  for (const uint16_t id :
       {strings::kEnterUserDiskPassword, strings::kPowerOffToUnlock, strings::kEscForMasterPassword}) {
    width = std::max(width, DisplayWidth(OwnString(id)));
  }
  return width;
}

void EFIAPI OnDiskSecurityArrival(efi::Event, void*);

}  // namespace

TypedPassword::TypedPassword(std::u16string_view text) {
  for (const char16_t c : text) {
    if (!Append(c)) break;
  }
}

bool TypedPassword::Append(char16_t character) {
  if (length_ == characters_.size()) return false;
  characters_[length_++] = character;
  return true;
}

void TypedPassword::RemoveLast() {
  if (length_ > 0) characters_[--length_] = 0;
}

void TypedPassword::Wipe() {
  SecureZero(characters_.data(), sizeof(characters_));
  length_ = 0;
}

void ToDrivePassword(std::u16string_view typed, DrivePassword& out) {
  out.fill(0);
  const size_t length = std::min(typed.size(), board::kDiskPasswordBytes);
  for (size_t i = 0; i < length; ++i) {
    char16_t c = typed[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    out[i] = static_cast<uint8_t>(c);
  }
}

void SetDiskPasswordBox(DiskPasswordBox* box) { State().box = box; }

void SetDiskSecurityMessage(void (*show)(std::u16string_view text)) { State().message = show; }

void ShowDiskSecurityMessage(uint16_t text_id) {
  const std::u16string text = OwnString(text_id);
  if (State().message != nullptr) {
    State().message(text);
    return;
  }
  DiskPasswordBox& box = Box();
  box.Open(0, std::max(kMinimumBoxWidth, DisplayWidth(text)));
  box.ShowNotice(text_id, true);
  box.Close();
}

size_t EnumerateSecurityDisks() {
  DiskSecurityState& state = State();
  const std::vector<efi::Handle> handles = LocateHandles<DiskSecurityProtocol>();
  const auto known = [&](efi::Handle h) { return std::find(handles.begin(), handles.end(), h) != handles.end(); };
  if (state.built && state.last_handles.size() == handles.size() &&
      std::all_of(state.last_handles.begin(), state.last_handles.end(), known)) {
    return state.records.size();
  }
  // Only drives that could be asked go into the table, so that every walk by count meets a whole record.
  std::vector<DiskSecurityRecord> records;
  for (const efi::Handle handle : handles) {
    const auto old = std::find_if(state.records.begin(), state.records.end(),
                                  [&](const DiskSecurityRecord& r) { return r.handle == handle; });
    if (old != state.records.end()) {
      records.push_back(std::move(*old));
      continue;
    }
    if (auto record = NewRecord(handle, records.size())) records.push_back(std::move(*record));
  }
  for (DiskSecurityRecord& gone : state.records) WipePassword(gone.password);
  state.records = std::move(records);
  state.last_handles = handles;
  state.built = !state.records.empty();
  state.count = static_cast<uint32_t>(state.records.size());
  state.table = state.records.empty() ? nullptr : state.records.data();
  if (state.records.empty()) state.last_handles.clear();
  return state.records.size();
}

DiskSecurityRecord* GetSecurityDisk(size_t index) {
  DiskSecurityState& state = State();
  if (!state.built) EnumerateSecurityDisks();
  return index < state.records.size() ? &state.records[index] : nullptr;
}

Status UnlockDisk(std::u16string_view password, DiskSecurityRecord& record, bool user) {
  if (record.security == nullptr) return Status::kAccessDenied;
  DrivePassword converted;
  ToDrivePassword(password, converted);
  const Status status = record.security->unlock(
      record.security, user ? board::DiskPassword::kUser : board::DiskPassword::kMaster, converted.data());
  if (IsError(status)) {
    WipePassword(converted);
    return Status::kAccessDenied;
  }
  record.password = converted;
  WipePassword(converted);
  record.locked = false;
  if (!user) record.unlocked_with_master = true;
  return Status::kSuccess;
}

Status PromptDiskPassword(uint16_t title_id, DiskSecurityRecord& record) {
  engine::RaiseHookPollPostKeys(nullptr, nullptr);
  if (efi::SystemTable* st = GetSystemTable(); st != nullptr && st->con_in != nullptr) {
    st->con_in->reset(st->con_in, false);
  }
  const int width = PromptWidth();
  engine::SignalNamedEvent(kPromptStartEventGuid);
  DiskPasswordBox& box = Box();
  box.Open(title_id, width);

  int used = 0;
  Attempt last = Attempt::kWrong;
  while (used < kUserAttempts) {
    last = TryOnce(record, true, used + 1);
    if (last == Attempt::kUnlocked || last == Attempt::kEscaped || last == Attempt::kExpired) break;
    ++used;
    if (used < kUserAttempts) box.ShowNotice(strings::kInvalidPassword, false);
  }
  if (last == Attempt::kWrong || last == Attempt::kEscaped) {
    if (last == Attempt::kWrong) box.ShowNotice(strings::kInvalidPassword, false);
    if ((ReadFlags(record) & flag_bit::kMasterSet) && used < kAllAttempts) {
      box.Close();
      box.Open(title_id, width);
      while (used < kAllAttempts) {
        last = TryOnce(record, false, used + 1);
        if (last != Attempt::kWrong) break;
        ++used;
        if (used < kAllAttempts) box.ShowNotice(strings::kInvalidPassword, false);
      }
    }
  }
  // Only a drive that is still locked is reported: an unlock on the last attempt is a success like any other.
  if (record.locked && last != Attempt::kExpired) {
    box.ShowNotice(strings::kHddLocked, true);
    (void)engine::ReportStatusCodeValue(kLockedCodeType, kLockedCodeValue);
  }
  FlowLog("drive password: %s", record.locked ? "the drive stays locked" : "unlocked");
  box.Close();
  engine::SignalNamedEvent(kPromptEndEventGuid);
  if (efi::SystemTable* st = GetSystemTable(); st != nullptr && st->con_out != nullptr) {
    st->con_out->enable_cursor(st->con_out, false);
    st->con_out->set_attribute(st->con_out, kPlainAttribute);
    st->con_out->clear_screen(st->con_out);
  }
  return record.locked ? Status::kAccessDenied : Status::kSuccess;
}

void UnlockAllSecurityDisks() {
  DiskSecurityState& state = State();
  const SavedGraphicsScreen screen;
  const size_t count = EnumerateSecurityDisks();
  if (count == 0 || state.frozen) return;
  for (DiskSecurityRecord& record : state.records) {
    if (!record.locked || record.prompted) continue;
    record.prompted = true;
    (void)PromptDiskPassword(record.name_token, record);
  }
  ResetIdeSecDev(count);
}

Status SetDiskPassword(size_t index, std::u16string_view password, bool user) {
  DiskSecurityRecord* record = GetSecurityDisk(index);
  if (record == nullptr) {
    ShowDiskSecurityMessage(strings::kDiskPasswordNotSupported);
    return Status::kNotFound;
  }
  if (ReadStatus(*record) & status_bit::kLocked) return Status::kAccessDenied;
  const board::DiskPassword which = user ? board::DiskPassword::kUser : board::DiskPassword::kMaster;
  DrivePassword converted;
  ToDrivePassword(password, converted);
  Status status;
  if (!password.empty()) {
    status = record->security->set_password(record->security, which, converted.data(), 0);
  } else {
    status = record->security->disable_password(record->security, which, record->password.data());
  }
  WipePassword(converted);
  return status;
}

bool ReadDiskSecurityStatus(IdeSecDev& record, size_t index) {
  DiskSecurityRecord* disk = GetSecurityDisk(index);
  if (disk == nullptr) return false;
  State().selected = index;
  const uint16_t status = ReadStatus(*disk);
  const uint32_t flags = ReadFlags(*disk);
  const auto bit = [](bool set) { return static_cast<uint16_t>(set ? 1 : 0); };
  record.supported = bit(status & status_bit::kSupported);
  record.enabled = bit(status & status_bit::kEnabled);
  record.locked = bit(status & status_bit::kLocked);
  record.frozen = bit(status & status_bit::kFrozen);
  record.user_password_set = bit(flags & flag_bit::kUserSet);
  record.master_password_set = bit(flags & flag_bit::kMasterSet);
  record.no_user_access =
      bit((status & status_bit::kLocked) || disk->unlocked_with_master || !(flags & flag_bit::kUserSet));
  const auto items = ReadVariable(u"SIBoardItemControl", kBoardItemControlGuid);
  if (items && items->data.size() >= kBoardItemControlSize && items->data[kShowMasterPasswordByte] == 1) {
    record.master_password_shown = record.master_password_set;
  }
  return true;
}

uint16_t RefreshIdeSecDevForDisk(size_t index) {
  IdeSecDev record{};
  if (const auto stored = ReadVariable(u"IDESecDev", kIdeSecDevGuid); stored && stored->data.size() == sizeof(record)) {
    record = LoadUnaligned<IdeSecDev>(stored->data.data());
  }
  if (!ReadDiskSecurityStatus(record, index)) return 0;
  WriteIdeSecDev(record);
  const DiskSecurityRecord* disk = GetSecurityDisk(index);
  return disk != nullptr ? disk->name_token : 0;
}

void RefreshDiskSecurityStatus() {
  const auto cached = engine::ReadVariableCachedFirst(engine::variable_index::kDiskSecurity);
  IdeSecDev record{};
  if (cached && cached->size() == sizeof(record)) record = LoadUnaligned<IdeSecDev>(cached->data());
  if (!ReadDiskSecurityStatus(record, State().selected)) return;
  (void)engine::CacheSetBytes(engine::variable_index::kDiskSecurity, 0, BytesOf(record));
}

Status DiskPasswordControlAction(uint16_t storage_offset, std::u16string_view password, bool apply) {
  const auto cached = engine::ReadVariableCachedFirst(engine::variable_index::kDiskSecurity);
  if (!cached || cached->size() < sizeof(IdeSecDev)) return Status::kNotFound;
  const IdeSecDev record = LoadUnaligned<IdeSecDev>(cached->data());
  if (record.enabled == 0) return Status::kUnsupported;
  const bool user = storage_offset == kUserPasswordOffset;
  if (!user && record.master_password_set == 0) return Status::kUnsupported;
  if (!apply) return Status::kSuccess;
  DiskSecurityRecord* disk = GetSecurityDisk(State().selected);
  if (disk == nullptr || IsError(UnlockDisk(password, *disk, user))) return Status::kUnsupported;
  return Status::kSuccess;
}

Status DiskPasswordControlSet(uint32_t variable_index, uint16_t storage_offset, std::u16string_view password) {
  if (variable_index != engine::variable_index::kDiskSecurity) return Status::kUnsupported;
  const Status status = SetDiskPassword(State().selected, password, storage_offset == kUserPasswordOffset);
  // A refusal must not look like the success that would have the typed text written into the cache.
  return IsError(status) ? Status::kDeviceError : Status::kSuccess;
}

void FreezeSecurityDisks() {
  DiskSecurityState& state = State();
  if (!state.frozen) {
    for (const efi::Handle handle : LocateHandles<DiskSecurityProtocol>()) {
      auto* security = HandleProtocol<DiskSecurityProtocol>(handle);
      if (security != nullptr && IsOk(security->freeze_lock(security))) state.frozen = true;
    }
  }
  // Nothing can use them now: an image is about to start, and a frozen drive takes no password command.
  for (DiskSecurityRecord& record : state.records) WipePassword(record.password);
}

bool SecurityDisksFrozen() { return State().frozen; }

void ResetDiskSecurityState() {
  DiskSecurityState& state = State();
  for (DiskSecurityRecord& record : state.records) WipePassword(record.password);
  DiskPasswordBox* box = state.box;
  auto* message = state.message;
  state = DiskSecurityState();
  state.box = box;
  state.message = message;
}

bool AnySecurityDiskLocked() {
  const DiskSecurityState& state = State();
  return std::any_of(state.records.begin(), state.records.end(), [](const auto& r) { return r.locked; });
}

namespace {

void EFIAPI OnDiskSecurityArrival(efi::Event, void*) {
  DiskSecurityState& state = State();
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return;
  if (!ReadVariable(u"IDESecDev", kIdeSecDevGuid)) ResetIdeSecDev(0);

  std::vector<efi::Handle> arrived;
  if (state.first_pass) {
    state.first_pass = false;
    arrived = internal::LocateHandles(kDiskSecurityReadyGuid);
  } else {
    for (;;) {
      uint64_t size = sizeof(efi::Handle);
      efi::Handle handle = nullptr;
      if (IsError(boot->locate_handle(efi::LocateSearchType::kByRegisterNotify, nullptr, state.registration, &size,
                                      &handle))) {
        break;
      }
      arrived.push_back(handle);
    }
  }

  const size_t count = EnumerateSecurityDisks();
  const bool waiting = std::any_of(state.records.begin(), state.records.end(),
                                   [](const DiskSecurityRecord& r) { return r.locked && !r.prompted; });
  if (waiting) {
    UnlockAllSecurityDisks();
  } else {
    ResetIdeSecDev(count);
  }
  for (const DiskSecurityRecord& record : state.records)
    boot->connect_controller(record.handle, nullptr, nullptr, true);
  for (efi::Handle handle : arrived) {
    boot->install_protocol_interface(&handle, &kDiskSeenGuid, efi::InterfaceType::kNative, nullptr);
  }
  if (state.pass_done_handle == nullptr) {
    boot->install_protocol_interface(&state.pass_done_handle, &kDiskPassDoneGuid, efi::InterfaceType::kNative, nullptr);
  } else {
    boot->reinstall_protocol_interface(state.pass_done_handle, &kDiskPassDoneGuid, nullptr, nullptr);
  }
}

}  // namespace

uint64_t RegisterDiskSecurityNotify() {
  DiskSecurityState& state = State();
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr || state.arrival) return 0;
  auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnDiskSecurityArrival, nullptr);
  if (!event) return 0;
  state.arrival = std::move(*event);
  if (IsError(boot->register_protocol_notify(&kDiskSecurityReadyGuid, state.arrival.get(), &state.registration))) {
    state.arrival.Close();
    return 0;
  }
  state.first_pass = true;
  (void)state.arrival.Signal();
  return 0;
}

}  // namespace kova::post
