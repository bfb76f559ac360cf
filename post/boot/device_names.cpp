#include "post/boot/device_names.h"

#include "common/wide_format.h"
#include "common/wide_text.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "kova/string_ids.h"
#include "platform/device_path.h"

namespace kova::post {
namespace {

namespace dp = efi::device_path;

constexpr uint8_t kUsbClassPhysical = 0x05;
constexpr uint8_t kUsbClassMassStorage = 0x08;

constexpr size_t kNameChars = 50;
constexpr size_t kShortTextChars = 511;
constexpr size_t kSataCapabilitiesWord = 76;
constexpr size_t kEthernetAddressBytes = 6;

template <typename T>
std::optional<T> Field(const DevicePathNode& node, size_t offset) {
  if (offset > node.payload.size() || node.payload.size() - offset < sizeof(T)) return std::nullopt;
  return LoadUnaligned<T>(node.payload.data() + offset);
}

std::u16string Text(uint16_t id) {
  return engine::FetchHiiString(engine::GetOwnHiiHandle(), id).value_or(std::u16string());
}

// Whether the IDENTIFY data of a BBS entry's drive says SATA. Entry 0 and entries past the table have none.
bool IsSataDrive(uint16_t bbs_index, std::span<const efi::HddInfo> hdd_info) {
  if (bbs_index == 0 || hdd_info.empty()) return false;
  const size_t entry = (bbs_index - 1u) / 2;
  if (entry >= hdd_info.size()) return false;
  const uint16_t word = hdd_info[entry].identify_drive[(bbs_index % 2 == 1) ? 0 : 1][kSataCapabilitiesWord];
  return word != 0xFFFF && (word & 0x06) != 0;
}

std::u16string HexAddress(ByteView bytes) {
  std::u16string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += u':';
    text += Sprintf(u"%02X", static_cast<uint32_t>(bytes[i]));
  }
  return text;
}

std::optional<std::u16string> NameOfNode(const DevicePathNode& node, uint16_t bbs_index,
                                         std::span<const efi::HddInfo> hdd_info) {
  switch (node.sub_type) {
    case dp::kMessagingAtapi: {
      const auto secondary = Field<uint8_t>(node, 0);
      const auto slave = Field<uint8_t>(node, 1);
      if (!secondary || !slave) return std::nullopt;
      const int number = (*secondary ? 2 : 0) + (*slave ? 1 : 0);
      if (IsSataDrive(bbs_index, hdd_info)) return Sprintf(Text(strings::kSataPort), number);
      return Text(static_cast<uint16_t>(strings::kPrimaryMaster + number));
    }
    case dp::kMessagingScsi: {
      const auto target = Field<uint16_t>(node, 0);
      const auto lun = Field<uint16_t>(node, 2);
      if (!target || !lun) return std::nullopt;
      return Sprintf(Text(strings::kScsiDevice), *target, *lun);
    }
    case dp::kMessagingFibreChannel: {
      const auto wwn = Field<uint64_t>(node, 4);
      const auto lun = Field<uint64_t>(node, 12);
      if (!wwn || !lun) return std::nullopt;
      return Sprintf(Text(strings::kFibreChannelDevice), *wwn, *lun);
    }
    case dp::kMessaging1394:
      return Text(strings::k1394Device);
    case dp::kMessagingUsb: {
      const auto port = Field<uint8_t>(node, 0);
      if (!port) return std::nullopt;
      return Sprintf(Text(strings::kUsbPortDevice), *port);
    }
    case dp::kMessagingI2o: {
      const auto tid = Field<uint32_t>(node, 0);
      if (!tid) return std::nullopt;
      return Sprintf(Text(strings::kI2oDevice), *tid);
    }
    case dp::kMessagingInfiniBand: {
      const auto device = Field<uint64_t>(node, 36);
      if (!device) return std::nullopt;
      return Sprintf(Text(strings::kInfinibandDevice), *device);
    }
    case dp::kMessagingVendor:
      return Text(strings::kVendorDevice);
    case dp::kMessagingMac: {  // the address as text, six bytes for Ethernet
      if (node.payload.size() < 33) return std::nullopt;
      const uint8_t if_type = node.payload[32];
      const size_t length = if_type <= 1 ? kEthernetAddressBytes : 32;
      const std::string address = WideToAscii(HexAddress(node.payload.first(length)));
      return Sprintf(Text(strings::kMacAddress), address.c_str());
    }
    case dp::kMessagingIpv4: {
      const auto port = Field<uint16_t>(node, 8);
      if (!port) return std::nullopt;
      return Sprintf(Text(strings::kIpv4Device), *port);
    }
    case dp::kMessagingIpv6: {
      const auto port = Field<uint16_t>(node, 32);
      if (!port) return std::nullopt;
      return Sprintf(Text(strings::kIpv6Device), *port);
    }
    case dp::kMessagingUart: {
      const auto baud = Field<uint64_t>(node, 4);
      if (!baud) return std::nullopt;
      return Sprintf(Text(strings::kUartDevice), *baud);
    }
    case dp::kMessagingUsbClass: {
      const auto device_class = Field<uint8_t>(node, 4);
      if (!device_class) return std::nullopt;
      const uint16_t id = *device_class == kUsbClassPhysical      ? strings::kUsbPhysicalDevice
                          : *device_class == kUsbClassMassStorage ? strings::kUsbMassStorageDevice
                                                                  : strings::kUsbClassDevice;
      return Sprintf(Text(id), *device_class);
    }
    case dp::kMessagingLogicalUnit: {
      const auto lun = Field<uint8_t>(node, 0);
      if (!lun) return std::nullopt;
      return Sprintf(Text(strings::kUsbLogicalDevice), *lun);
    }
    case dp::kMessagingSata: {
      const auto port = Field<uint16_t>(node, 0);
      if (!port) return std::nullopt;
      return Sprintf(Text(strings::kUsbSataDevice), *port);
    }
    case dp::kMessagingIscsi: {
      const auto lun = Field<uint64_t>(node, 4);
      if (!lun) return std::nullopt;
      return Sprintf(Text(strings::kUsbIscsiDevice), *lun);
    }
    default:
      return std::nullopt;
  }
}

std::u16string Generic(const DevicePathNode& node) {
  return Sprintf(u"DevicePath(Type %x, SubType %x)", static_cast<uint32_t>(node.type),
                 static_cast<uint32_t>(node.sub_type));
}

std::u16string ShortTextOf(const DevicePathNode& node) {
  switch (node.type & dp::kTypeMask) {
    case dp::kTypeHardware:
      if (node.sub_type == dp::kHardwarePci) {
        const auto function = Field<uint8_t>(node, 0);
        const auto device = Field<uint8_t>(node, 1);
        if (function && device) return Sprintf(u"PCI(%X|%X)\\", *device, *function);
      } else if (node.sub_type == dp::kHardwarePcCard) {
        if (const auto socket = Field<uint8_t>(node, 0)) return Sprintf(u"Pccard(Socket %x)\\", *socket);
      } else if (node.sub_type == dp::kHardwareVendor) {
        if (const auto guid = Field<efi::Guid>(node, 0)) return Sprintf(u"VenHw(%g)\\", &*guid);
      }
      return Generic(node);
    case dp::kTypeAcpi:
      return {};
    case dp::kTypeMessaging:
      if (node.sub_type == dp::kMessagingAtapi) {
        const auto secondary = Field<uint8_t>(node, 0);
        const auto slave = Field<uint8_t>(node, 1);
        if (secondary && slave) return Sprintf(u"ATA(%s,%s)\\", *secondary ? u"Sec" : u"Pri", *slave ? u"Sl" : u"Ma");
      } else if (node.sub_type == dp::kMessagingScsi) {
        const auto target = Field<uint16_t>(node, 0);
        const auto lun = Field<uint16_t>(node, 2);
        if (target && lun) return Sprintf(u"SCSI(%x,%x)\\", *target, *lun);
      } else if (node.sub_type == dp::kMessagingUsb) {
        const auto port = Field<uint8_t>(node, 0);
        const auto interface = Field<uint8_t>(node, 1);
        if (port && interface) return Sprintf(u"USB(%x,%x)\\", *port, *interface);
      } else if (node.sub_type == dp::kMessagingVendor) {
        if (const auto guid = Field<efi::Guid>(node, 0)) return Sprintf(u"VenMsg(%g)\\", &*guid);
      }
      return Generic(node);
    case dp::kTypeMedia:
      if (node.sub_type == dp::kMediaHardDrive) {
        const auto hd = node.As<efi::HardDriveNode>();
        if (!hd) return Generic(node);
        if (hd->signature_type == efi::kSignatureMbr) {
          return Sprintf(u"HD(Part%d,Sig%08X)", hd->partition_number, LoadUnaligned<uint32_t>(hd->signature));
        }
        if (hd->signature_type == efi::kSignatureGuid) {
          const efi::Guid signature = LoadUnaligned<efi::Guid>(hd->signature);
          return Sprintf(u"HD(Part%d,Sig%g)", hd->partition_number, &signature);
        }
        return Sprintf(u"HD(Part%d,MBRType=%02x,SigType=%02x)", hd->partition_number, hd->mbr_type, hd->signature_type);
      }
      if (node.sub_type == dp::kMediaCdRom) {
        if (const auto entry = Field<uint32_t>(node, 0)) return Sprintf(u"CDROM(Entry%x)\\", *entry);
      } else if (node.sub_type == dp::kMediaVendor) {
        if (const auto guid = Field<efi::Guid>(node, 0)) return Sprintf(u"VenMedia(%g)\\", &*guid);
      } else if (node.sub_type == dp::kMediaFilePath) {
        // The node's own text, never past its end, whether or not it carries a terminator.
        std::u16string text;
        for (size_t i = 0; i + 1 < node.payload.size(); i += 2) {
          const char16_t c = LoadUnaligned<char16_t>(node.payload.data() + i);
          if (c == 0) break;
          text.push_back(c);
        }
        return text;
      }
      return Generic(node);
    case dp::kTypeEnd:
      return node.sub_type == dp::kEndInstance ? u"|" : u"";
    default:
      return Generic(node);
  }
}

}  // namespace

std::optional<std::u16string> DeviceNameOfPath(ByteView device_path, uint16_t bbs_index,
                                               std::span<const efi::HddInfo> hdd_info) {
  const auto path = DevicePath::Parse(device_path);
  if (!path) return std::nullopt;
  std::optional<std::u16string> name;
  for (const DevicePathNode node : *path) {
    if (node.type != dp::kTypeMessaging) continue;
    if (auto named = NameOfNode(node, bbs_index, hdd_info)) name = std::move(named);
  }
  if (name && name->size() > kNameChars) name->resize(kNameChars);
  return name;
}

std::optional<std::u16string> GetDeviceNameFromPath(efi::Handle handle, uint16_t bbs_index,
                                                    std::span<const efi::HddInfo> hdd_info) {
  const auto path = DevicePathOfHandle(handle);
  if (!path) return std::nullopt;
  return DeviceNameOfPath(path->bytes(), bbs_index, hdd_info);
}

std::optional<std::u16string> DevicePathToShortText(ByteView device_path) {
  const auto path = DevicePath::Parse(device_path);
  if (!path) return std::nullopt;
  std::u16string text;
  for (const DevicePathNode node : *path) {
    text += ShortTextOf(node);
    if (text.size() >= kShortTextChars) {
      text.resize(kShortTextChars);
      break;
    }
  }
  return text;
}

}  // namespace kova::post
