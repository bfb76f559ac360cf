#include "post/policy/platform_hooks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "platform/board/board_information.h"
#include "platform/board/platform_services.h"
#include "platform/device_path.h"
#include "platform/efi/acpi.h"
#include "platform/efi/block_io.h"
#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/guids.h"
#include "platform/efi/legacy_bios.h"
#include "platform/efi/pci_io.h"
#include "platform/efi/simple_text_input.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/load_option.h"
#include "post/policy/platform_probes.h"
#include "post/policy/secure_boot.h"

namespace kova::post {
namespace {

constexpr efi::Guid kConInReadyGroup = {0x1BB13967, 0x8B24, 0x411B, {0x98, 0x28, 0x18, 0xD2, 0x85, 0xA9, 0xCC, 0x4D}};
constexpr efi::Guid kUpdateCountGuid = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
constexpr efi::Guid kAmdSetupGuid = {0x3A997502, 0x647A, 0x4C82, {0x99, 0x8E, 0x52, 0xEF, 0x94, 0x86, 0xA2, 0x47}};
constexpr efi::Guid kNetworkStackGuid = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
constexpr efi::Guid kSecureBootSetupGuid = kSecureVarPresentGuid;
constexpr efi::Guid kDefaultBootOrderGuid = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr efi::Guid kDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
constexpr efi::Guid kRecoveryLaunchEventGuid = {
    0x3677770F, 0xEFB2, 0x43B2, {0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48, 0x82}};
constexpr char16_t kSmbiosAnchorName[] = u"IFE$";

constexpr size_t kSetupSize = 459;
constexpr size_t kCsmChoiceByte = 441;
constexpr size_t kCsmByte = 442;
constexpr size_t kOptionRomPolicyFirst = 447;
constexpr uint8_t kOptionRomPolicy[] = {0, 5, 5, 2, 5};
constexpr uint8_t kCsmEnabled = 1;
constexpr uint8_t kCsmDisabled = 2;
constexpr size_t kAmdSetupSize = 1553;
constexpr uint16_t kCmosIndex = 0x72;
constexpr uint16_t kCmosData = 0x73;
constexpr uint8_t kCmosFlagsRegister = 0x84;
constexpr size_t kAcpi10RsdpSize = 20;
constexpr uint64_t kTableAlignment = 16;
constexpr size_t kSmbiosEntrySize = 31;

struct HooksState {
  std::optional<LegacyTablePlacement> placement;
  uint8_t csm_at_setup_start = kCsmEnabled;
  bool force_csm = false;
  ScopedEvent csm_event;
  void* csm_registration = nullptr;
  ScopedEvent con_in_event;
  void* con_in_registration = nullptr;
  std::optional<Bytes> setup_copy;
  std::optional<Bytes> amd_setup;
  std::array<std::optional<Bytes>, 3> cpu_setup_copies;
};

HooksState& State() {
  static HooksState state;
  return state;
}

// The live cached bytes of a listed variable, as the UI service hands them out.
Bytes* CachedEntry(std::u16string_view name, const efi::Guid& guid) {
  const auto index = ListedVariableIndex(name, guid);
  engine::VariableCache& cache = engine::GetVariableCache();
  if (!index || !cache.entries || *index >= cache.entries->size()) return nullptr;
  return &(*cache.entries)[*index];
}

void EFIAPI OnSaveStarts(efi::Event, void*) {
  HooksState& state = State();
  state.csm_event.Close();
  (void)CachedEntry(u"NetworkStackVar", kNetworkStackGuid);
  Bytes* setup = CachedEntry(u"Setup", efi::kSetupVariableGuid);
  // Too short a buffer would put the policy outside it.
  if (setup == nullptr || setup->size() < kOptionRomPolicyFirst + std::size(kOptionRomPolicy)) return;
  std::optional<uint8_t> secure_boot;
  if (const Bytes* wanted = CachedEntry(u"SecureBootSetup", kSecureBootSetupGuid); wanted && !wanted->empty()) {
    secure_boot = (*wanted)[0];
  }
  if (ApplyCsmPolicy(*setup, secure_boot, state.force_csm, state.csm_at_setup_start)) {
    (void)DeleteVariable(u"DefaultBootOrder", kDefaultBootOrderGuid);
    (void)DeleteVariable(u"DefaultLegacyDevOrder", kDefaultLegacyDevOrderGuid);
  }
}

void EFIAPI NothingToDo(efi::Event, void*) {}

void SignalConInGroup() {
  auto event = ScopedEvent::CreateInGroup(kConInReadyGroup, efi::kTplCallback, NothingToDo);
  if (event) (void)event->Signal();
}

void EFIAPI OnConInArrival(efi::Event, void*) {
  efi::SystemTable* st = GetSystemTable();
  if (st == nullptr || st->con_in == nullptr) return;
  SignalConInGroup();
  State().con_in_event.Close();
}

// Starts a loader found on a fixed volume; an image that was loaded and not started is unloaded.
Status StartLoader(const Volume& volume, std::u16string_view path) {
  efi::BootServices* boot = GetBootServices();
  auto root = volume.OpenRoot();
  if (!root) return root.status();
  if (auto file = root->Open(path); !file) return file.status();
  const auto file_path = DevicePath::FilePath(u"\\" + std::u16string(path));
  if (!file_path) return Status::kOutOfResources;
  DevicePath whole = volume.device_path.Append(*file_path);
  efi::Handle image = nullptr;
  const Status loaded = boot->load_image(true, GetImageHandle(), whole.get_mutable(), nullptr, 0, &image);
  if (IsError(loaded)) return loaded;
  engine::SignalNamedEvent(kRecoveryLaunchEventGuid);
  return boot->start_image(image, nullptr, nullptr);
}

}  // namespace

void ResetPlatformHooksState() { State() = HooksState(); }

std::optional<LegacyTablePlacement> LastLegacyTablePlacement() { return State().placement; }

void ResetRequestHook() {
  auto* request = LocateProtocol<board::ResetRequest>();
  if (request == nullptr || request->requested == 0) return;
  request->requested = 0;
  GetRuntimeServices()->reset_system(static_cast<efi::ResetType>(request->reset_type), Status::kSuccess, 0, nullptr);
}

void SignalConInReadyEvent() {
  efi::SystemTable* st = GetSystemTable();
  if (st == nullptr) return;
  if (st->con_in != nullptr) {
    SignalConInGroup();
    return;
  }
  HooksState& state = State();
  if (state.con_in_event) return;
  auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnConInArrival);
  if (!event) return;
  state.con_in_event = std::move(*event);
  if (IsError(GetBootServices()->register_protocol_notify(&efi::SimpleTextInputProtocol::kGuid,
                                                          state.con_in_event.get(), &state.con_in_registration))) {
    state.con_in_event.Close();
  }
}

void ReloadSetupVariable() {
  if (auto setup = ReadVariable(u"Setup", efi::kSetupVariableGuid); setup && setup->data.size() == kSetupSize) {
    State().setup_copy = std::move(setup->data);
  }
}

Status PlatformBeforeBootNotify() {
  auto* recovery = LocateProtocol<board::PlatformRecoveryProtocol>();
  return recovery == nullptr ? Status::kNotFound : recovery->before_boot(recovery);
}

void NotifyPlatformKeyPoll(efi::Event, void*) {
  if (auto* poll = LocateProtocol<board::PlatformKeyPollProtocol>()) (void)poll->key_poll(poll, 0);
}

void ClearLegacyShadowRegion() {
  HooksState& state = State();
  const auto setup = ReadVariable(u"Setup", efi::kSetupVariableGuid);
  if (!state.placement || !setup || setup->data.size() <= kCsmByte || setup->data[kCsmByte] != kCsmEnabled) return;
  SetShadowRamWritable(true);
  Hardware& hardware = GetHardware();
  for (uint32_t i = 0; i < state.placement->size; ++i) hardware.Write8(state.placement->address + i, 0);
  SetShadowRamWritable(false);
  state.placement.reset();
}

void LegacyBootCurrentHook() {
  auto* legacy = LocateProtocol<efi::LegacyBiosProtocol>();
  if (legacy == nullptr) return;
  uint16_t hdd_count = 0;
  efi::HddInfo* hdd = nullptr;
  uint16_t bbs_count = 0;
  efi::BbsTableEntry* table = nullptr;
  if (IsError(legacy->get_bbs_info(legacy, &hdd_count, &hdd, &bbs_count, &table))) return;
  const auto current = ReadVariableAs<uint16_t>(u"BootCurrent", efi::kGlobalVariableGuid);
  if (!current) return;
  const BootOptionRecord* option = GetBootOptionTables().FindBoot(*current);
  if (option == nullptr || !option->is_legacy() || option->members.size() < 2) return;
  Bytes path = option->device_path;
  for (size_t i = 1; i < option->members.size(); ++i) {
    legacy->legacy_boot(legacy, reinterpret_cast<efi::BbsNode*>(path.data()), 0, nullptr);
  }
}

Status PrepareLegacyTables() {
  const auto* rsdp = static_cast<const efi::AcpiRsdp*>(FindConfigurationTable(efi::kAcpi20TableGuid));
  size_t rsdp_size = sizeof(efi::AcpiRsdp);
  if (rsdp == nullptr) {
    rsdp = static_cast<const efi::AcpiRsdp*>(FindConfigurationTable(efi::kAcpi10TableGuid));
    rsdp_size = kAcpi10RsdpSize;  // a revision-0 pointer ends after its RSDT address
  }
  if (rsdp == nullptr) return Status::kNotFound;
  auto* placement = LocateProtocol<board::LegacyPlacementProtocol>();
  if (placement == nullptr) return Status::kNotFound;
  if (ReadVariable(u"Exitflag", board::LegacyPlacementProtocol::kGuid)) return Status::kSuccess;
  board::LegacyPlacement placed{};
  Status status = placement->place(placement, rsdp, rsdp_size, kTableAlignment, &placed);
  if (IsOk(status)) State().placement = LegacyTablePlacement{placed.address, placed.size};
  const uint8_t anchor[] = {'I', 'F', 'E', '$', 0};
  static_assert(sizeof(anchor) == std::size(kSmbiosAnchorName));
  status = placement->place(placement, anchor, sizeof(anchor), kTableAlignment, nullptr);
  if (const void* smbios = FindConfigurationTable(efi::kSmbiosTableGuid)) {
    status = placement->place(placement, smbios, kSmbiosEntrySize, kTableAlignment, nullptr);
  }
  return status;
}

Status PlatformBeforeLaunchNotify() {
  auto* launch = LocateProtocol<board::PlatformLaunchProtocol>();
  return launch == nullptr ? Status::kNotFound : launch->before_launch(launch);
}

Status PlatformAfterLaunchNotify() {
  auto* launch = LocateProtocol<board::PlatformLaunchProtocol>();
  return launch == nullptr ? Status::kNotFound : launch->after_launch(launch);
}

std::optional<std::u16string> RecoveryLoaderPath(std::u16string_view directory) {
  const size_t end = directory.find(u'\0');
  if (end != std::u16string_view::npos) directory = directory.substr(0, end);
  if (directory.empty() || directory.size() >= board::kRecoveryDirectoryChars) return std::nullopt;
  if (directory == u"." || directory == u".." || directory.find_first_of(u"\\/:") != std::u16string_view::npos) {
    return std::nullopt;
  }
  return u"EFI\\" + std::u16string(directory) + u"\\Boot\\bootmgfw.efi";
}

Status FindRecoveryBootLoader() {
  auto* recovery = LocateProtocol<board::PlatformRecoveryProtocol>();
  if (recovery == nullptr) return Status::kNotFound;
  board::RecoveryRecord record{};
  if (IsError(recovery->get_recovery_record(recovery, &record))) return Status::kNotFound;
  if (record.requested != 1 || !recovery->recovery_allowed(recovery)) return Status::kSuccess;
  const auto path = RecoveryLoaderPath(std::u16string_view(record.directory, board::kRecoveryDirectoryChars));
  if (!path) return Status::kInvalidParameter;
  Status status = Status::kNotFound;
  for (const Volume& volume : ListVolumes()) {
    auto* block_io = HandleProtocol<efi::BlockIoProtocol>(volume.handle);
    if (block_io == nullptr || block_io->media == nullptr || block_io->media->removable_media) continue;
    status = StartLoader(volume, *path);
  }
  return status;
}

void IncrementUpdateCounter() {
  const uint32_t count = ReadVariableAs<uint32_t>(u"SetUpdateCountVar", kUpdateCountGuid).value_or(0);
  (void)WriteVariableAs(u"SetUpdateCountVar", kUpdateCountGuid, kVariableNonVolatileAccess, count + 1);
}

void CmosClearFlagHook() {
  Hardware& hardware = GetHardware();
  hardware.Out8(kCmosIndex, kCmosFlagsRegister);
  const uint8_t value = hardware.In8(kCmosData);
  hardware.Out8(kCmosData, static_cast<uint8_t>(value & ~0x02));
}

void ReadAmdSetupOn870F00() {
  const CpuIdentity cpu = ReadCpuIdentity();
  if (cpu.signature != 0x00870F00 || cpu.package != kSocketPackage) return;
  if (auto value = ReadVariable(u"AmdSetup", kAmdSetupGuid); value && value->data.size() == kAmdSetupSize) {
    State().amd_setup = std::move(value->data);
  }
}

namespace {
void KeepCpuSetupCopy(uint32_t signature, size_t slot) {
  const CpuIdentity cpu = ReadCpuIdentity();
  if (cpu.signature != signature || cpu.package != kSocketPackage) return;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return;
  const auto variables = tables->variables();
  for (uint32_t i = 0; i < variables.size(); ++i) {
    if (variables[i].vendor_guid != kAmdSetupGuid) continue;
    if (auto copy = engine::CacheCopyBuffer(i)) State().cpu_setup_copies[slot] = std::move(copy);
  }
}
}  // namespace

void MarkCpuSetupVar800F00() { KeepCpuSetupCopy(0x00800F00, 0); }
void MarkCpuSetupVar810F00() { KeepCpuSetupCopy(0x00810F00, 1); }
void MarkCpuSetupVar870F00() { KeepCpuSetupCopy(0x00870F00, 2); }

bool ApplyCsmPolicy(MutableByteView setup, std::optional<uint8_t> secure_boot_wanted, bool force_csm,
                    uint8_t csm_at_setup_start) {
  if (setup.size() < kOptionRomPolicyFirst + std::size(kOptionRomPolicy)) return false;
  const uint8_t choice = setup[kCsmChoiceByte];
  if (choice != 0) {
    setup[kCsmByte] = choice;
  } else {
    setup[kCsmByte] = secure_boot_wanted.value_or(0) == 1 ? kCsmDisabled : kCsmEnabled;
    std::copy(std::begin(kOptionRomPolicy), std::end(kOptionRomPolicy), setup.begin() + kOptionRomPolicyFirst);
    if (force_csm) setup[kCsmByte] = kCsmEnabled;
  }
  return csm_at_setup_start == kCsmDisabled && setup[kCsmByte] == kCsmEnabled;
}

void ApplyCsmVgaPolicy() {
  HooksState& state = State();
  (void)DeleteVariable(u"VgaNotFoundFlag", efi::kSetupVariableGuid);
  const auto setup = ReadVariable(u"Setup", efi::kSetupVariableGuid);
  state.csm_at_setup_start = setup && setup->data.size() > kCsmByte ? setup->data[kCsmByte] : kCsmEnabled;
  state.force_csm = ReadVariable(u"ForceCsmEnable", efi::kSetupVariableGuid).ok();
  if (state.csm_event) return;
  auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnSaveStarts);
  if (!event) return;
  state.csm_event = std::move(*event);
  if (IsError(GetBootServices()->register_protocol_notify(&engine::kBeforeSaveEventGuid, state.csm_event.get(),
                                                          &state.csm_registration))) {
    state.csm_event.Close();
  }
}

}  // namespace kova::post
