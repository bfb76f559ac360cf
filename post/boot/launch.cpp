#include "post/boot/launch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/hii/status_report.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "engine/support/support.h"
#include "platform/efi/block_io.h"
#include "platform/efi/file.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/guids.h"
#include "platform/efi/loaded_image.h"
#include "platform/efi/usb_io.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch_seams.h"
#include "post/boot/load_option.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

namespace dp = efi::device_path;

constexpr efi::Guid kBeforeStartEventGuid = {
    0x3677770F, 0xEFB2, 0x43B2, {0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48, 0x82}};
constexpr efi::Guid kAfterLaunchEventGuid = {
    0x8C12A959, 0x70BC, 0x4362, {0xB4, 0x37, 0xB8, 0x05, 0x14, 0xA1, 0x91, 0x6E}};
constexpr efi::Guid kBootEntryMarkerGuid = {
    0xC8AC3A9A, 0x3AEA, 0x4526, {0xA2, 0xA3, 0xB5, 0x7E, 0x7F, 0x68, 0xC3, 0x7E}};
constexpr efi::Guid kPlatformBootServiceGuid = {
    0x30CB7768, 0xECDE, 0x445A, {0xBA, 0xAC, 0x66, 0x54, 0x45, 0x09, 0x55, 0x22}};
constexpr efi::StatusCodeType kErrorMajor = efi::kErrorCode | efi::kErrorMajor;
constexpr uint8_t kStartFailedAttribute = 0x0F;
constexpr uint16_t kBbsUnprioritized = 0xFFFE;
constexpr uint16_t kBbsIgnored = 0xFFFC;
constexpr uint16_t kBbsKept1 = 0xFFFD;
constexpr uint16_t kBbsDoNotBoot = 0xFFFF;
constexpr int32_t kShellTextMode = 3;

// The platform's own boot of flow 7: its first member takes no arguments.
struct PlatformBootService {
  Status(EFIAPI* boot)();
};

LaunchSeams Seams;

struct ShellWatch {
  ScopedEvent events[2];
};
ShellWatch Shell;

void EFIAPI EmptyNotify(efi::Event, void*) {}

void CloseShellEvents() {
  for (ScopedEvent& event : Shell.events) event.Close();
}

void EFIAPI CleanScreenOnShellStart(efi::Event event, void*) {
  engine::MarkBootLogoCleared();
  BlackGraphicsScreen();
  efi::SimpleTextOutputProtocol* console = GetSystemTable() ? GetSystemTable()->con_out : nullptr;
  if (console) console->clear_screen(console);
  // The notify closes its own event; the owner only forgets it.
  for (ScopedEvent& watch : Shell.events) {
    if (watch.get() == event) watch.Release();
  }
  GetBootServices()->close_event(event);
  if (console) console->enable_cursor(console, true);
  CloseShellEvents();
  if (console) console->set_mode(console, kShellTextMode);
}

void WatchShellStart() {
  CloseShellEvents();
  const efi::Guid* shells[] = {&efi::kShellInterfaceGuid, &efi::kShellProtocolGuid};
  for (size_t i = 0; i < 2; ++i) {
    auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, CleanScreenOnShellStart);
    if (!event) continue;
    void* registration = nullptr;
    if (IsError(GetBootServices()->register_protocol_notify(shells[i], event->get(), &registration))) continue;
    Shell.events[i] = std::move(*event);
  }
}

void RestoreLogoResolution() {
  const PostFlowState& flow = GetPostFlow();
  if (flow.logo_width == 0 || !LocateGop()) return;
  const auto now = GetScreenResolution();
  if (now && (now->width != flow.logo_width || now->height != flow.logo_height)) {
    (void)PickNearestGopMode({flow.logo_width, flow.logo_height});
  }
}

efi::SimpleTextOutputProtocol* ConOut() { return GetSystemTable() ? GetSystemTable()->con_out : nullptr; }

bool IsBbsPath(const DevicePath& path) {
  const ByteView bytes = path.bytes();
  return bytes.size() >= 2 && (bytes[0] & dp::kTypeMask) == dp::kTypeBbs && bytes[1] == dp::kBbsBbs;
}

Result<efi::Handle> Load(DevicePath& path) {
  efi::Handle image = nullptr;
  const Status status = GetBootServices()->load_image(true, GetImageHandle(), path.get_mutable(), nullptr, 0, &image);
  if (IsError(status)) {
    if (image) GetBootServices()->unload_image(image);
    return status;
  }
  return image;
}

Result<efi::Handle> LoadShowingRefusal(DevicePath& path) {
  auto image = Load(path);
  if (!image) engine::ShowAccessDenied(image.status());
  return image;
}

// The file system that the whole path names, or one below the path's device.
std::optional<efi::Handle> VolumeOfPath(const DevicePath& path) {
  DevicePath copy = path;
  efi::DevicePathProtocol* rest = copy.get_mutable();
  efi::Handle device = nullptr;
  if (!IsError(GetBootServices()->locate_device_path(&efi::SimpleFileSystemProtocol::kGuid, &rest, &device)) && rest &&
      rest->type == dp::kTypeEnd) {
    return device;
  }
  for (efi::Handle handle : LocateHandles<efi::SimpleFileSystemProtocol>()) {
    const auto* volume_path = HandleProtocol<efi::DevicePathProtocol>(handle);
    const auto parsed = volume_path ? DevicePath::FromFirmware(volume_path) : std::nullopt;
    if (parsed && parsed->StartsWith(path)) return handle;
  }
  return std::nullopt;
}

Result<efi::Handle> LoadRemovableMediaFile(const DevicePath& path) {
  std::optional<efi::Handle> volume;
  const auto first = path.begin() != path.end() ? std::optional(*path.begin()) : std::nullopt;
  if (first && first->type == dp::kTypeMessaging &&
      (first->sub_type == dp::kMessagingUsbClass || first->sub_type == dp::kMessagingUsbWwid)) {
    volume = ExpandUsbShortFormPath(path);
  } else {
    volume = VolumeOfPath(path);
  }
  if (!volume) return Status::kNotFound;
  auto file = engine::FileDevicePath(*volume, kRemovableMediaFile);
  if (!file) return Status::kNotFound;
  // A first read wakes media that report a change only when read.
  if (auto* block = HandleProtocol<efi::BlockIoProtocol>(*volume); block && block->media) {
    if (auto buffer = PoolBuffer::Allocate(block->media->block_size)) {
      (void)block->read_blocks(block, block->media->media_id, 0, buffer->size(), buffer->data());
    }
  }
  return LoadShowingRefusal(*file);
}

Status LaunchEfiPath(DevicePath path, ByteView load_options, bool report_status) {
  const efi::Tpl found = CurrentTpl();
  if (found > efi::kTplApplication) {
    GetBootServices()->raise_tpl(efi::kTplHighLevel);
    GetBootServices()->restore_tpl(efi::kTplApplication);
  }
  const auto first = path.begin() != path.end() ? std::optional(*path.begin()) : std::nullopt;
  std::optional<DevicePath> expanded;
  if (first && first->Is(dp::kTypeMedia, dp::kMediaHardDrive)) {
    expanded = ExpandHardDrivePath(path);
  }
  Result<efi::Handle> image = Status::kNotFound;
  if (!first || !first->Is(dp::kTypeMedia, dp::kMediaHardDrive) || expanded) {
    DevicePath& target = expanded ? *expanded : path;
    image = LoadShowingRefusal(target);
    if (!image && Seams.repair_device_by_path && !IsError(Seams.repair_device_by_path(target))) {
      image = LoadShowingRefusal(target);
    }
  }
  if (!image) {
    // Without a volume to fall back on, the load's own refusal is the answer, not "not found".
    const auto fallback = LoadRemovableMediaFile(expanded ? *expanded : path);
    if (fallback || fallback.status() != Status::kNotFound || image.status() == Status::kNotFound) {
      image = fallback;
    }
  }
  if (!image) {
    if (report_status) (void)engine::ReportStatusCodeValue(kErrorMajor, kLoadErrorCode);
    if (found > efi::kTplApplication) GetBootServices()->raise_tpl(found);
    return image.status();
  }

  if (auto* console = ConOut()) console->enable_cursor(console, false);
  if (auto* loaded = HandleProtocol<efi::LoadedImageProtocol>(*image)) {
    loaded->load_options_size = static_cast<uint32_t>(load_options.size());
    loaded->load_options = load_options.empty() ? nullptr : const_cast<uint8_t*>(load_options.data());
  }
  engine::InvokeHook(engine::HookId::kBeforeEfiBoot, StopPostTimer);
  RestoreLogoResolution();
  engine::SignalNamedEvent(kBeforeStartEventGuid);
  WatchShellStart();
  const Status started = GetBootServices()->start_image(*image, nullptr, nullptr);
  CloseShellEvents();
  engine::InvokeHook(engine::HookId::kAfterEfiBoot, nullptr);
  engine::SignalNamedEvent(kAfterLaunchEventGuid);
  BlackGraphicsScreen();
  if (IsError(started)) {
    if (report_status) (void)engine::ReportStatusCodeValue(kErrorMajor, kStartErrorCode);
    // The console shows what the image left; the next flush writes every row again.
    GetTextScreen().ClearTextScreen();
    if (auto* console = ConOut()) {
      console->enable_cursor(console, false);
      console->set_attribute(console, kStartFailedAttribute);
      console->clear_screen(console);
    }
    GetTextScreen().MarkAllDirty();
  } else {
    engine::MarkBootLogoCleared();
  }
  if (found > efi::kTplApplication) GetBootServices()->raise_tpl(found);
  return started;
}

Status LaunchBbsPath(DevicePath path, ByteView load_options) {
  if (Seams.console_in_graphics_mode && Seams.console_in_graphics_mode()) {
    if (Seams.console_to_text) Seams.console_to_text();
    engine::MarkBootLogoCleared();
  }
  engine::InvokeHook(engine::HookId::kBeforeLegacyBoot, nullptr);
  engine::RemoveBootLogoTable();
  Status status = Status::kNotFound;
  if (auto* bios = LocateProtocol<efi::LegacyBiosProtocol>()) {
    status = bios->legacy_boot(bios, reinterpret_cast<efi::BbsNode*>(path.get_mutable()),
                               static_cast<uint32_t>(load_options.size()),
                               load_options.empty() ? nullptr : const_cast<uint8_t*>(load_options.data()));
    if (IsError(status)) engine::ShowSecurityViolation(status);
  }
  engine::InvokeHook(engine::HookId::kAfterLegacyBoot, nullptr);
  return status;
}

Status LaunchSingleAttempt(const DevicePath& path) {
  if (IsBbsPath(path)) {
    engine::InvokeHook(engine::HookId::kBeforeLegacyBoot, nullptr);
    engine::RemoveBootLogoTable();
  } else {
    engine::InvokeHook(engine::HookId::kBeforeEfiBoot, StopPostTimer);
    CloseShellEvents();
    RestoreLogoResolution();
    engine::SignalNamedEvent(kBeforeStartEventGuid);
    WatchShellStart();
  }
  Status status = Status::kUnsupported;
  void* service = nullptr;
  if (!IsError(GetBootServices()->locate_protocol(&kPlatformBootServiceGuid, nullptr, &service)) && service) {
    status = static_cast<PlatformBootService*>(service)->boot();
  }
  engine::SignalNamedEvent(kAfterLaunchEventGuid);
  return status;
}

// The members of a legacy option that lie in its group of the stored "LegacyDevOrder".
std::vector<uint16_t> EnabledGroupMembers(ByteView order, const BootOptionRecord& option) {
  std::vector<uint16_t> members;
  const auto group = engine::LegacyGroupAt(order, option.group_offset);
  if (!group) return members;
  for (size_t i = 0; i < group->member_count(); ++i) members.push_back(group->member(order, i));
  return members;
}

std::span<efi::BbsTableEntry> WritableBbsTable() {
  auto* bios = LocateProtocol<efi::LegacyBiosProtocol>();
  if (!bios) return {};
  uint16_t hdd_count = 0, bbs_count = 0;
  efi::HddInfo* hdd = nullptr;
  efi::BbsTableEntry* table = nullptr;
  if (IsError(bios->get_bbs_info(bios, &hdd_count, &hdd, &bbs_count, &table)) || !table) return {};
  return {table, bbs_count};
}

void ResetBbsPriorities(std::span<efi::BbsTableEntry> table) {
  for (efi::BbsTableEntry& entry : table) {
    if (entry.boot_priority != kBbsIgnored && entry.boot_priority != kBbsKept1 &&
        entry.boot_priority != kBbsDoNotBoot) {
      entry.boot_priority = kBbsUnprioritized;
    }
  }
}

// The option's devices outside its group are ignored; its enabled group members get the next priorities.
void GiveGroupPriorities(std::span<efi::BbsTableEntry> table, ByteView order, const BootOptionRecord& option,
                         uint16_t& counter, bool only_unprioritized) {
  const std::vector<uint16_t> group = EnabledGroupMembers(order, option);
  for (const uint16_t member : option.members) {
    if (member < table.size() && std::find(group.begin(), group.end(), member) == group.end()) {
      table[member].boot_priority = kBbsIgnored;
    }
  }
  for (const uint16_t entry : group) {
    const uint16_t index = entry & 0xFF;
    if ((entry & 0xFF00) != 0 || index >= table.size()) continue;
    // The entries are packed: the priority is read and written as a value, never through a reference.
    const uint16_t priority = table[index].boot_priority;
    if (only_unprioritized ? priority == kBbsUnprioritized : (priority != 0 && priority != kBbsIgnored)) {
      table[index].boot_priority = counter++;
    }
  }
}

}  // namespace

void SetLaunchSeams(const LaunchSeams& seams) { Seams = seams; }

Status LaunchImage(const DevicePath& path, ByteView load_options, bool report_status) {
  const uint8_t previous = engine::PostStatus;
  engine::PostStatus = post_status::kBooting;
  {
    auto ready = ScopedEvent::CreateInGroup(efi::kEventGroupReadyToBoot, efi::kTplCallback, EmptyNotify);
    if (!ready) {
      engine::PostStatus = previous;
      return ready.status();
    }
    (void)ready->Signal();
  }
  (void)engine::ReportStatusCodeValue(efi::kProgressCode, kLaunchProgressCode);
  if (Seams.freeze_security_disks) Seams.freeze_security_disks();

  if (GetPostFlow().pending_boot_flow == boot_flow::kSingleAttempt) return LaunchSingleAttempt(path);

  GetTextScreen().SetGeometry(kWantedColumns, kWantedRows);
  const Status status =
      IsBbsPath(path) ? LaunchBbsPath(path, load_options) : LaunchEfiPath(path, load_options, report_status);
  engine::PostStatus = previous;
  if (IsBbsPath(path)) engine::SignalNamedEvent(kAfterLaunchEventGuid);
  return status;
}

Status LaunchBootOption(uint16_t number, std::span<const uint16_t> remaining_order) {
  BootOptionRecord* option = GetBootOptionTables().FindBoot(number);
  if (!option) return Status::kNotFound;
  ByteReader reader(option->device_path);
  const auto path = DevicePath::Read(reader);
  if (!path) return Status::kNotFound;
  // In flow 7 the platform's own boot decides, on the priorities that it set.
  if (GetPostFlow().pending_boot_flow != boot_flow::kSingleAttempt)
    ApplyLegacyPriorityForLaunch(number, remaining_order);
  (void)WriteVariableAs<uint16_t>(u"BootCurrent", efi::kGlobalVariableGuid,
                                  efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess, number);
  const Bytes options = option->optional_data;
  const Status status = LaunchImage(*path, options, true);
  (void)DeleteVariable(u"BootCurrent", efi::kGlobalVariableGuid);
  return status;
}

Status BootEntryByIndex(size_t n) {
  engine::InvokeHook(engine::HookId::kBeforeBootOption, nullptr);
  BootOptionTables& tables = GetBootOptionTables();
  if (tables.boot().empty()) return Status::kNotFound;
  size_t first = 0;
  for (BootOptionRecord& option : tables.boot()) {
    const size_t entries = option.is_legacy() ? option.members.size() : 1;
    if (n >= first + entries) {
      first += entries;
      continue;
    }
    if (option.is_legacy() && IsError(PrioritizeLegacyMember(option.number, n - first))) return Status::kUnsupported;
    ByteReader reader(option.device_path);
    const auto path = DevicePath::Read(reader);
    if (!path) return Status::kNotFound;
    (void)WriteVariableAs<uint16_t>(u"BootCurrent", efi::kGlobalVariableGuid,
                                    efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess, option.number);
    efi::Handle marker = nullptr;
    static uint8_t marker_interface = 0;
    const bool installed = !IsError(GetBootServices()->install_protocol_interface(
        &marker, &kBootEntryMarkerGuid, efi::InterfaceType::kNative, &marker_interface));
    const Bytes options = option.optional_data;
    const Status status = LaunchImage(*path, options, true);
    if (installed) GetBootServices()->uninstall_protocol_interface(marker, &kBootEntryMarkerGuid, &marker_interface);
    (void)DeleteVariable(u"BootCurrent", efi::kGlobalVariableGuid);
    return status;
  }
  return Status::kOutOfResources;
}

Status LaunchFvFileByGuid(const efi::Guid& file) {
  Status status = Status::kUnsupported;
  for (efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    const auto* volume_path = HandleProtocol<efi::DevicePathProtocol>(handle);
    const auto parsed = volume_path ? DevicePath::FromFirmware(volume_path) : std::nullopt;
    if (!parsed) continue;
    status = LaunchImage(parsed->Append(DevicePath::FirmwareFile(file)), {}, false);
    if (!IsError(status)) return status;
  }
  return status;
}

Status LaunchFileFromAnyVolume(std::u16string_view file_name) {
  Status status = Status::kUnsupported;
  for (efi::Handle handle : LocateHandles<efi::SimpleFileSystemProtocol>()) {
    auto path = engine::FileDevicePath(handle, file_name);
    if (!path) continue;
    status = LaunchImage(*path, {}, false);
    if (!IsError(status)) return status;
  }
  return status;
}

std::optional<DevicePath> ExpandHardDrivePath(const DevicePath& short_path) {
  if (short_path.begin() == short_path.end()) return std::nullopt;
  const auto wanted = (*short_path.begin()).As<efi::HardDriveNode>();
  if (!wanted || !(*short_path.begin()).Is(dp::kTypeMedia, dp::kMediaHardDrive)) return std::nullopt;
  for (efi::Handle handle : LocateHandles<efi::BlockIoProtocol>()) {
    const auto* block = HandleProtocol<efi::BlockIoProtocol>(handle);
    if (!block || !block->media || !block->media->logical_partition) continue;
    const auto* firmware_path = HandleProtocol<efi::DevicePathProtocol>(handle);
    const auto path = firmware_path ? DevicePath::FromFirmware(firmware_path) : std::nullopt;
    const auto last = path ? path->LastNode() : std::nullopt;
    if (!last || !last->Is(dp::kTypeMedia, dp::kMediaHardDrive)) continue;
    const auto node = last->As<efi::HardDriveNode>();
    if (!node || node->partition_number != wanted->partition_number || node->signature_type != wanted->signature_type ||
        !std::equal(std::begin(node->signature), std::end(node->signature), std::begin(wanted->signature))) {
      continue;
    }
    DevicePath result = *path;
    auto node_it = short_path.begin();
    for (++node_it; node_it != short_path.end(); ++node_it) {
      auto appended = result.AppendNode((*node_it).whole);
      if (!appended) return std::nullopt;
      result = std::move(*appended);
    }
    return result;
  }
  return std::nullopt;
}

bool UsbClassMatches(ByteView class_node, uint16_t vendor, uint16_t product, uint8_t device_class, uint8_t subclass,
                     uint8_t protocol) {
  const auto node = ByteReader(class_node).Read<efi::UsbClassNode>();
  if (!node) return false;
  return (node->vendor_id == 0xFFFF || node->vendor_id == vendor) &&
         (node->product_id == 0xFFFF || node->product_id == product) &&
         (node->device_class == 0xFF || node->device_class == device_class) &&
         (node->device_subclass == 0xFF || node->device_subclass == subclass) &&
         (node->device_protocol == 0xFF || node->device_protocol == protocol);
}

std::optional<efi::Handle> ExpandUsbShortFormPath(const DevicePath& path) {
  if (path.begin() == path.end()) return std::nullopt;
  const DevicePathNode first = *path.begin();
  const bool by_class = first.Is(dp::kTypeMessaging, dp::kMessagingUsbClass);
  if (!by_class && !first.Is(dp::kTypeMessaging, dp::kMessagingUsbWwid)) return std::nullopt;
  for (efi::Handle device : LocateHandles<efi::UsbIoProtocol>()) {
    auto* usb = HandleProtocol<efi::UsbIoProtocol>(device);
    efi::UsbDeviceDescriptor descriptor{};
    if (!usb || IsError(usb->usb_get_device_descriptor(usb, &descriptor))) continue;
    bool matches = false;
    if (by_class) {
      // The interface's class when the device leaves it to its interfaces.
      uint8_t device_class = descriptor.device_class, subclass = descriptor.device_subclass,
              protocol = descriptor.device_protocol;
      efi::UsbInterfaceDescriptor interface {};
      if (device_class == 0 && !IsError(usb->usb_get_interface_descriptor(usb, &interface))) {
        device_class = interface.interface_class;
        subclass = interface.interface_subclass;
        protocol = interface.interface_protocol;
      }
      matches =
          UsbClassMatches(first.whole, descriptor.id_vendor, descriptor.id_product, device_class, subclass, protocol);
    } else {
      const auto node = first.As<efi::UsbWwidNode>();
      if (!node || node->vendor_id != descriptor.id_vendor || node->product_id != descriptor.id_product) continue;
      const ByteView serial_bytes = first.whole.subspan(sizeof(efi::UsbWwidNode));
      std::u16string wanted(serial_bytes.size() / 2, u'\0');
      for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = LoadUnaligned<char16_t>(&serial_bytes[2 * i]);
      while (!wanted.empty() && wanted.back() == u'\0') wanted.pop_back();
      std::u16string actual;
      uint16_t* languages = nullptr;
      uint16_t table_size = 0;
      if (descriptor.str_serial_number != 0 &&
          !IsError(usb->usb_get_supported_languages(usb, &languages, &table_size)) && languages && table_size >= 2) {
        efi::Char16* text = nullptr;
        if (!IsError(usb->usb_get_string_descriptor(usb, languages[0], descriptor.str_serial_number, &text)) && text) {
          for (const efi::Char16* c = text; *c; ++c) actual.push_back(static_cast<char16_t>(*c));
          internal::FreePool(text);
        }
      }
      matches = actual == wanted;
    }
    if (!matches) continue;
    const auto* device_path = HandleProtocol<efi::DevicePathProtocol>(device);
    const auto parent = device_path ? DevicePath::FromFirmware(device_path) : std::nullopt;
    if (!parent) continue;
    for (efi::Handle volume : LocateHandles<efi::SimpleFileSystemProtocol>()) {
      const auto* volume_path = HandleProtocol<efi::DevicePathProtocol>(volume);
      const auto child = volume_path ? DevicePath::FromFirmware(volume_path) : std::nullopt;
      if (!child || !child->StartsWith(*parent)) continue;
      auto file = engine::FileDevicePath(volume, kRemovableMediaFile);
      if (!file) continue;
      auto image = Load(*file);
      if (!image) continue;
      // Only a test of the volume: the image is not started here.
      GetBootServices()->unload_image(*image);
      return volume;
    }
  }
  return std::nullopt;
}

bool IsBootEntryDisabled(size_t n, bool in_boot_order, bool check_order) {
  BootOptionTables& tables = GetBootOptionTables();
  const auto cached = engine::ReadVariableCachedFirst(engine::variable_index::kBootOrder);
  if (!cached) return true;
  const std::vector<uint16_t> order = ParseOrder(*cached);
  // The same walk as the entries' names, so that a menu marks the entry that it names.
  const std::vector<const BootOptionRecord*> walk = tables.BootMenuOptions(in_boot_order);
  const auto enabled_end = order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), tables.boot().size()));
  const auto in_order = [&](uint16_t number) { return std::find(order.begin(), enabled_end, number) != enabled_end; };
  const auto legacy_order = engine::ReadVariableCachedFirst(engine::variable_index::kLegacyDevOrder);
  size_t first = 0;
  for (const BootOptionRecord* option : walk) {
    const size_t entries = option->is_legacy() ? option->members.size() : 1;
    if (n >= first + entries) {
      first += entries;
      continue;
    }
    const bool option_disabled = check_order ? !in_order(option->number) : !option->active();
    if (!option->is_legacy()) return option_disabled;
    if (option_disabled) return true;
    const ByteView groups = legacy_order ? ByteView(*legacy_order) : ByteView();
    const auto group = engine::LegacyGroupAt(groups, option->group_offset);
    if (!group) return true;
    const size_t position = n - first;
    if (check_order) {
      const uint16_t member = option->members[position];
      for (size_t i = 0; i < std::min(group->member_count(), option->members.size()); ++i) {
        if (group->member(groups, i) == member) return false;
      }
      return true;
    }
    return position >= group->member_count() || group->member(groups, position) == tables.free_boot_number();
  }
  return false;
}

Status PrioritizeLegacyMember(uint16_t number, size_t member_index) {
  const BootOptionRecord* option = GetBootOptionTables().FindBoot(number);
  const std::span<efi::BbsTableEntry> table = WritableBbsTable();
  if (!option || table.empty() || member_index >= option->members.size()) return Status::kNotFound;
  ResetBbsPriorities(table);
  const uint16_t member = option->members[member_index];
  if (member < table.size()) table[member].boot_priority = 0;
  return AssignBbsPriorities(1);
}

Status AssignBbsPriorities(uint16_t first_priority) {
  const std::span<efi::BbsTableEntry> table = WritableBbsTable();
  if (table.empty()) return Status::kNotFound;
  const auto order = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  const auto groups = ReadVariable(u"LegacyDevOrder", engine::kLegacyDevOrderGuid);
  if (!order || !groups) return Status::kNotFound;
  uint16_t counter = first_priority;
  for (const uint16_t number : ParseOrder(order->data)) {
    const BootOptionRecord* option = GetBootOptionTables().FindBoot(number);
    if (!option || !option->is_legacy()) continue;
    if (!engine::LegacyGroupAt(groups->data, option->group_offset)) break;
    GiveGroupPriorities(table, groups->data, *option, counter, true);
  }
  return Status::kSuccess;
}

void ApplyLegacyPriorityForLaunch(uint16_t number, std::span<const uint16_t> remaining_order) {
  const std::span<efi::BbsTableEntry> table = WritableBbsTable();
  const auto groups = ReadVariable(u"LegacyDevOrder", engine::kLegacyDevOrderGuid);
  if (table.empty() || !groups) return;
  ResetBbsPriorities(table);
  uint16_t counter = 0;
  BootOptionTables& tables = GetBootOptionTables();
  if (remaining_order.empty()) {
    if (const BootOptionRecord* option = tables.FindBoot(number); option && option->is_legacy()) {
      GiveGroupPriorities(table, groups->data, *option, counter, false);
    }
    return;
  }
  for (const uint16_t entry : remaining_order) {
    if (const BootOptionRecord* option = tables.FindBoot(entry); option && option->is_legacy()) {
      GiveGroupPriorities(table, groups->data, *option, counter, false);
    }
  }
}

}  // namespace kova::post
