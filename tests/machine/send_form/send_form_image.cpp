// Another driver's use of the product's form browser, for the machine tests and the figures: the product's driver
// starts as it always does from the same volume, and in place of its power-on flow this image registers the test
// driver's forms and calls SendForm on them again and again, each call shown by the graphical setup until the test's
// keys leave it. Around each call it measures, from outside the product: the pool that setup holds (AllocatePool
// and FreePool are followed through the boot services table), the stack it uses (the call runs on a painted stack
// of this image's own), and how long setup takes from its entry, and from each key, to the end of the screen
// transfer that shows the result. Each finding is one "kova-sendform:" line on the debug port.
//
// The plan comes from the variable "KovaSendFormPlan": byte 0 the number of calls (10 when absent), byte 1 flags:
// 1 shows setup at 1280 x 1024 (the display offers no other mode), 2 passes every form set of the HII database
// (the firmware's and the board's with the test driver's), 4 switches pages without sliding ("Setup" byte 457).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/efi/form_browser.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/guids.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/key_code_input.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "platform/variable.h"
#include "tests/machine/forms_echo/echo_driver.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

const char test::kReportPrefix[] = "kova-sendform: ";

namespace {

using test::Say;

constexpr efi::Guid kPlanGuid{0x2C9D4E71, 0x83A5, 0x4F16, {0xB0, 0x7E, 0x51, 0xC2, 0x9A, 0x6D, 0x3F, 0x84}};
constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr uint8_t kHiiFormsPackage = 0x02;
constexpr uint8_t kFlagLargeScreen = 1;
constexpr uint8_t kFlagAllFormSets = 2;
constexpr uint8_t kFlagNoSlide = 4;
constexpr size_t kSlideByte = 457;
constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kStackBytes = uint64_t{1024} * 1024;
constexpr uint8_t kStackPaint = 0xA5;

uint64_t Tsc() { return __builtin_ia32_rdtsc(); }
uint64_t TicksPerMs = 1;
uint64_t Us(uint64_t ticks) { return ticks * 1000 / TicksPerMs; }

// ---- Pool: every allocation and release, by address, in an open table of this image's own pages.

struct PoolEntry {
  uintptr_t address;  // 0 free, 1 a released slot
  uint64_t size;
};
constexpr uintptr_t kReleased = 1;
constexpr size_t kPoolSlots = size_t{1} << 20;

PoolEntry* PoolTable = nullptr;
int64_t PoolInUse = 0;
int64_t PoolPeak = 0;
decltype(efi::BootServices::allocate_pool) FirmwareAllocatePool = nullptr;
decltype(efi::BootServices::free_pool) FirmwareFreePool = nullptr;
decltype(efi::BootServices::raise_tpl) RaiseTpl = nullptr;
decltype(efi::BootServices::restore_tpl) RestoreTpl = nullptr;

size_t SlotOf(uintptr_t address) { return (address >> 4) * 0x9E3779B97F4A7C15ull >> 44 & (kPoolSlots - 1); }

void Remember(uintptr_t address, uint64_t size) {
  for (size_t i = SlotOf(address), tries = 0; tries < kPoolSlots; i = (i + 1) & (kPoolSlots - 1), ++tries) {
    if (PoolTable[i].address <= kReleased) {
      PoolTable[i] = {address, size};
      PoolInUse += static_cast<int64_t>(size);
      if (PoolInUse > PoolPeak) PoolPeak = PoolInUse;
      return;
    }
  }
}

void Forget(uintptr_t address) {
  for (size_t i = SlotOf(address), tries = 0; tries < kPoolSlots; i = (i + 1) & (kPoolSlots - 1), ++tries) {
    if (PoolTable[i].address == 0) return;  // allocated before the count began
    if (PoolTable[i].address == address) {
      PoolInUse -= static_cast<int64_t>(PoolTable[i].size);
      PoolTable[i].address = kReleased;
      return;
    }
  }
}

Status EFIAPI CountingAllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
  const Status status = FirmwareAllocatePool(type, size, buffer);
  if (IsOk(status) && buffer != nullptr && *buffer != nullptr) {
    const efi::Tpl old = RaiseTpl(efi::kTplNotify);
    Remember(reinterpret_cast<uintptr_t>(*buffer), size);
    RestoreTpl(old);
  }
  return status;
}

Status EFIAPI CountingFreePool(void* buffer) {
  if (buffer != nullptr) {
    const efi::Tpl old = RaiseTpl(efi::kTplNotify);
    Forget(reinterpret_cast<uintptr_t>(buffer));
    RestoreTpl(old);
  }
  return FirmwareFreePool(buffer);
}

void SealBootServices(efi::BootServices* services) {
  services->header.crc32 = 0;
  uint32_t crc = 0;
  (void)services->calculate_crc32(services, services->header.header_size, &crc);
  services->header.crc32 = crc;
}

bool FollowPool() {
  efi::BootServices* services = GetBootServices();
  efi::PhysicalAddress table = 0;
  if (IsError(services->allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData,
                                       kPoolSlots * sizeof(PoolEntry) / kPageSize, &table))) {
    return false;
  }
  PoolTable = reinterpret_cast<PoolEntry*>(table);
  memset(PoolTable, 0, kPoolSlots * sizeof(PoolEntry));
  FirmwareAllocatePool = services->allocate_pool;
  FirmwareFreePool = services->free_pool;
  RaiseTpl = services->raise_tpl;
  RestoreTpl = services->restore_tpl;
  const efi::Tpl old = RaiseTpl(efi::kTplHighLevel);
  services->allocate_pool = CountingAllocatePool;
  services->free_pool = CountingFreePool;
  SealBootServices(services);
  RestoreTpl(old);
  return true;
}

// ---- The screen and the keys: when a transfer ends, and when a key or setup's entry asked for it.

efi::GraphicsOutputProtocol* Screen = nullptr;
decltype(efi::GraphicsOutputProtocol::blt) FirmwareBlt = nullptr;
decltype(efi::GraphicsOutputProtocol::query_mode) FirmwareQueryMode = nullptr;
uint64_t AskedAt = 0;  // a key or the entry waits for the screen; 0 when nothing waits
uint64_t LastBltEnd = 0;
bool BltSinceAsked = false;
uint64_t EntryUs = 0;
char AskedBy[40] = "";

Status EFIAPI TimedBlt(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                       uint64_t sx, uint64_t sy, uint64_t dx, uint64_t dy, uint64_t width, uint64_t height,
                       uint64_t delta) {
  const Status status = FirmwareBlt(self, buffer, operation, sx, sy, dx, dy, width, height, delta);
  LastBltEnd = Tsc();
  if (AskedAt != 0) BltSinceAsked = true;
  return status;
}

// A display that answers no mode query: setup then keeps the mode that this image set.
Status EFIAPI NoModes(efi::GraphicsOutputProtocol*, uint32_t, uint64_t*, efi::GraphicsOutputModeInformation**) {
  return Status::kUnsupported;
}

// Every read of the keyboard begins a main loop pass: the first read after a transfer that followed a request
// closes it, measured to that transfer's end.
void OnKeyRead(const efi::InputKey* key) {
  if (AskedAt != 0 && BltSinceAsked) {
    const uint64_t us = Us(LastBltEnd - AskedAt);
    if (strcmp(AskedBy, "entry") == 0) {
      EntryUs = us;
    } else {
      Say("%s to screen %llu us", AskedBy, static_cast<unsigned long long>(us));
    }
    AskedAt = 0;
  }
  if (key != nullptr && AskedAt == 0) {
    snprintf(AskedBy, sizeof AskedBy, "key %u/%u", key->scan_code, key->unicode_char);
    AskedAt = Tsc();
    BltSinceAsked = false;
  }
}

efi::KeyCodeInputProtocol* KeyCodes = nullptr;
decltype(efi::KeyCodeInputProtocol::read_key) FirmwareReadKeyCode = nullptr;
efi::SimpleTextInputExProtocol* TextInput = nullptr;
decltype(efi::SimpleTextInputExProtocol::read_key_stroke_ex) FirmwareReadKeyStroke = nullptr;

Status EFIAPI TimedReadKeyCode(efi::KeyCodeInputProtocol* self, efi::KeyCodeRecord* record) {
  const Status status = FirmwareReadKeyCode(self, record);
  OnKeyRead(IsOk(status) && record != nullptr ? &record->key : nullptr);
  return status;
}

Status EFIAPI TimedReadKeyStroke(efi::SimpleTextInputExProtocol* self, efi::KeyData* data) {
  const Status status = FirmwareReadKeyStroke(self, data);
  OnKeyRead(IsOk(status) && data != nullptr ? &data->key : nullptr);
  return status;
}

void FollowScreenAndKeys() {
  Screen = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (Screen != nullptr) {
    FirmwareBlt = Screen->blt;
    FirmwareQueryMode = Screen->query_mode;
    Screen->blt = TimedBlt;
  }
  efi::Handle console = GetSystemTable()->console_in_handle;
  if ((KeyCodes = HandleProtocol<efi::KeyCodeInputProtocol>(console)) != nullptr) {
    FirmwareReadKeyCode = KeyCodes->read_key;
    KeyCodes->read_key = TimedReadKeyCode;
  }
  if ((TextInput = HandleProtocol<efi::SimpleTextInputExProtocol>(console)) != nullptr) {
    FirmwareReadKeyStroke = TextInput->read_key_stroke_ex;
    TextInput->read_key_stroke_ex = TimedReadKeyStroke;
  }
}

// The yardstick of the figures: one copy of a full 32-bit frame in memory, and one full-screen transfer to the
// display, in this run on this machine.
void MeasureFrame() {
  if (Screen == nullptr || Screen->mode == nullptr || Screen->mode->info == nullptr) return;
  const uint32_t width = Screen->mode->info->horizontal_resolution;
  const uint32_t height = Screen->mode->info->vertical_resolution;
  std::vector<efi::BltPixel> from(static_cast<size_t>(width) * height), to(from.size());
  for (size_t i = 0; i < from.size(); ++i) from[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0x40, 0};
  uint64_t copy = UINT64_MAX, blt = UINT64_MAX;
  for (int run = 0; run < 5; ++run) {
    const uint64_t t0 = Tsc();
    memcpy(to.data(), from.data(), from.size() * sizeof(efi::BltPixel));
    const uint64_t t1 = Tsc();
    (void)FirmwareBlt(Screen, to.data(), efi::BltOperation::kBufferToVideo, 0, 0, 0, 0, width, height, 0);
    const uint64_t t2 = Tsc();
    copy = std::min(copy, t1 - t0);
    blt = std::min(blt, t2 - t1);
  }
  Say("frame %ux%u: copy %llu us, full-screen blt %llu us", width, height, static_cast<unsigned long long>(Us(copy)),
      static_cast<unsigned long long>(Us(blt)));
}

void MeasureClock() {
  const uint64_t t0 = Tsc();
  (void)GetBootServices()->stall(50000);
  TicksPerMs = std::max<uint64_t>(1, (Tsc() - t0) / 50);
}

// ---- The display at 1280 x 1024, with its other modes hidden from setup.

bool ShowLargeScreen() {
  if (Screen == nullptr || Screen->mode == nullptr) return false;
  for (uint32_t mode = 0; mode < Screen->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(FirmwareQueryMode(Screen, mode, &size, &info)) || info == nullptr) continue;
    const bool wanted = info->horizontal_resolution == 1280 && info->vertical_resolution == 1024;
    (void)GetBootServices()->free_pool(info);
    if (wanted && IsOk(Screen->set_mode(Screen, mode))) {
      Screen->query_mode = NoModes;
      return true;
    }
  }
  return false;
}

// ---- SendForm on a painted stack of its own.

struct SendFormCall {
  const efi::FormBrowser2Protocol* browser;
  std::vector<efi::HiiHandle>* handles;
  efi::BrowserActionRequest action;
  Status status;
};

extern "C" void kova_run_on_stack(void (*function)(void*), void* argument, void* top);
asm(R"(
  .text
  .globl kova_run_on_stack
  .hidden kova_run_on_stack
kova_run_on_stack:
  push %rbp
  mov %rsp, %rbp
  mov %rdx, %rsp
  and $-16, %rsp
  mov %rdi, %rax
  mov %rsi, %rdi
  call *%rax
  mov %rbp, %rsp
  pop %rbp
  ret
)");

void CallSendForm(void* argument) {
  auto* call = static_cast<SendFormCall*>(argument);
  call->status = call->browser->send_form(call->browser, call->handles->data(), call->handles->size(), nullptr, 0,
                                          nullptr, &call->action);
}

std::vector<efi::HiiHandle> AllFormSets() {
  std::vector<efi::HiiHandle> handles;
  const auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr) return handles;
  uint64_t bytes = 0;
  (void)database->list_package_lists(database, kHiiFormsPackage, nullptr, &bytes, nullptr);
  handles.resize(bytes / sizeof(efi::HiiHandle));
  if (handles.empty() ||
      IsError(database->list_package_lists(database, kHiiFormsPackage, nullptr, &bytes, handles.data()))) {
    handles.clear();
  }
  return handles;
}

void SwitchPagesAtOnce() {
  auto setup = ReadVariable(u"Setup", kSetupGuid);
  if (!setup || setup->data.size() <= kSlideByte) {
    Say("no \"Setup\" byte for the page slide");
    return;
  }
  setup->data[kSlideByte] = 0;
  (void)WriteVariable(u"Setup", kSetupGuid, setup->attributes, ByteView(setup->data));
}

Status EFIAPI RunPostFlow() {
  MeasureClock();
  const auto plan = ReadVariable(u"KovaSendFormPlan", kPlanGuid);
  const unsigned calls = plan && !plan->data.empty() ? plan->data[0] : 10;
  const uint8_t flags = plan && plan->data.size() > 1 ? plan->data[1] : 0;
  const auto* browser = LocateProtocol<efi::FormBrowser2Protocol>();
  Say("form browsers: %zu", LocateHandles<efi::FormBrowser2Protocol>().size());
  if (browser == nullptr) return Status::kNotFound;
  if (IsError(test::InstallEchoDriver())) Say("the test driver's forms are missing");
  if (flags & kFlagNoSlide) SwitchPagesAtOnce();
  FollowScreenAndKeys();
  if ((flags & kFlagLargeScreen) && !ShowLargeScreen()) Say("no 1280x1024 mode");
  std::vector<efi::HiiHandle> handles =
      (flags & kFlagAllFormSets) ? AllFormSets() : std::vector<efi::HiiHandle>{test::EchoPackageList()};
  if (!FollowPool()) Say("the pool is not followed");

  efi::PhysicalAddress stack = 0;
  if (IsError(GetBootServices()->allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData,
                                                kStackBytes / kPageSize, &stack))) {
    return Status::kOutOfResources;
  }
  auto* base = reinterpret_cast<uint8_t*>(stack);
  const int64_t before = PoolInUse;
  for (unsigned i = 1; i <= calls; ++i) {
    memset(base, kStackPaint, kStackBytes);
    PoolPeak = PoolInUse;
    const int64_t at_start = PoolInUse;
    SendFormCall call{browser, &handles, efi::BrowserActionRequest{}, Status::kSuccess};
    strcpy(AskedBy, "entry");
    EntryUs = 0;
    BltSinceAsked = false;
    AskedAt = Tsc();
    kova_run_on_stack(CallSendForm, &call, base + kStackBytes);
    AskedAt = 0;
    size_t untouched = 0;
    while (untouched < kStackBytes && base[untouched] == kStackPaint) ++untouched;
    Say("entry %u of %u: %zu form sets, status %llx, action %llu; entry %llu us; pool %lld KiB over the start, peak "
        "%lld KiB above the entry; stack %zu KiB",
        i, calls, handles.size(), static_cast<unsigned long long>(call.status),
        static_cast<unsigned long long>(call.action), static_cast<unsigned long long>(EntryUs),
        static_cast<long long>((PoolInUse - before) / 1024), static_cast<long long>((PoolPeak - at_start) / 1024),
        (kStackBytes - untouched) / 1024);
  }
  // In the mode that setup showed itself in.
  MeasureFrame();
  if (Screen != nullptr && FirmwareQueryMode != nullptr) Screen->query_mode = FirmwareQueryMode;
  Say("done");
  return Status::kSuccess;
}

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) { return test::InstallStandInPostFlow(&RunPostFlow); }

}  // namespace kova
