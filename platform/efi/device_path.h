#pragma once
// Device paths as the firmware lays them out: a byte-aligned chain of nodes, each with a type, a subtype and its own
// length, ended by an end node. These are the wire formats only; platform/device_path.h holds the checked owner.

#include "platform/efi/base.h"

namespace kova::efi {

// The node header. Every node begins with it; the protocol's interface is the first node of a path.
struct DevicePathProtocol {
  static constexpr Guid kGuid = {0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint8_t type;
  uint8_t sub_type;
  uint8_t length[2];  // little-endian, header included

  constexpr uint16_t Length() const { return static_cast<uint16_t>(length[0] | length[1] << 8); }
};
static_assert(sizeof(DevicePathProtocol) == 4 && alignof(DevicePathProtocol) == 1);

namespace device_path {

inline constexpr uint8_t kTypeHardware = 0x01;
inline constexpr uint8_t kTypeAcpi = 0x02;
inline constexpr uint8_t kTypeMessaging = 0x03;
inline constexpr uint8_t kTypeMedia = 0x04;
inline constexpr uint8_t kTypeBbs = 0x05;
inline constexpr uint8_t kTypeEnd = 0x7F;
// The type's top bit is not part of the type.
inline constexpr uint8_t kTypeMask = 0x7F;

inline constexpr uint8_t kEndEntire = 0xFF;
inline constexpr uint8_t kEndInstance = 0x01;

inline constexpr uint8_t kHardwarePci = 0x01;
inline constexpr uint8_t kHardwarePcCard = 0x02;
inline constexpr uint8_t kHardwareMemoryMapped = 0x03;
inline constexpr uint8_t kHardwareVendor = 0x04;
inline constexpr uint8_t kHardwareController = 0x05;
inline constexpr uint8_t kHardwareBmc = 0x06;

inline constexpr uint8_t kAcpiAcpi = 0x01;
inline constexpr uint8_t kAcpiExtended = 0x02;
inline constexpr uint8_t kAcpiAdr = 0x03;

inline constexpr uint8_t kMessagingAtapi = 0x01;
inline constexpr uint8_t kMessagingScsi = 0x02;
inline constexpr uint8_t kMessagingFibreChannel = 0x03;
inline constexpr uint8_t kMessaging1394 = 0x04;
inline constexpr uint8_t kMessagingUsb = 0x05;
inline constexpr uint8_t kMessagingI2o = 0x06;
inline constexpr uint8_t kMessagingInfiniBand = 0x09;
inline constexpr uint8_t kMessagingVendor = 0x0A;
inline constexpr uint8_t kMessagingMac = 0x0B;
inline constexpr uint8_t kMessagingIpv4 = 0x0C;
inline constexpr uint8_t kMessagingIpv6 = 0x0D;
inline constexpr uint8_t kMessagingUart = 0x0E;
inline constexpr uint8_t kMessagingUsbClass = 0x0F;
inline constexpr uint8_t kMessagingUsbWwid = 0x10;
inline constexpr uint8_t kMessagingLogicalUnit = 0x11;
inline constexpr uint8_t kMessagingSata = 0x12;
inline constexpr uint8_t kMessagingIscsi = 0x13;
inline constexpr uint8_t kMessagingVlan = 0x14;
inline constexpr uint8_t kMessagingSas = 0x16;
inline constexpr uint8_t kMessagingNvme = 0x17;
inline constexpr uint8_t kMessagingUri = 0x18;
inline constexpr uint8_t kMessagingUfs = 0x19;
inline constexpr uint8_t kMessagingSd = 0x1A;
inline constexpr uint8_t kMessagingEmmc = 0x1D;
inline constexpr uint8_t kMessagingDns = 0x1F;

inline constexpr uint8_t kMediaHardDrive = 0x01;
inline constexpr uint8_t kMediaCdRom = 0x02;
inline constexpr uint8_t kMediaVendor = 0x03;
inline constexpr uint8_t kMediaFilePath = 0x04;
inline constexpr uint8_t kMediaProtocol = 0x05;
inline constexpr uint8_t kMediaFirmwareFile = 0x06;
inline constexpr uint8_t kMediaFirmwareVolume = 0x07;
inline constexpr uint8_t kMediaRelativeOffset = 0x08;
inline constexpr uint8_t kMediaRamDisk = 0x09;

inline constexpr uint8_t kBbsBbs = 0x01;

// The ACPI _HID of a PNP device: EISA "PNP" in the low word, the product number above it.
constexpr uint32_t PnpId(uint16_t product) { return 0x41D0u | static_cast<uint32_t>(product) << 16; }

}  // namespace device_path

#pragma pack(push, 1)

struct EndNode {
  DevicePathProtocol header;
};
static_assert(sizeof(EndNode) == 4);

struct PciNode {
  DevicePathProtocol header;
  uint8_t function;
  uint8_t device;
};
static_assert(sizeof(PciNode) == 6);

struct MemoryMappedNode {
  DevicePathProtocol header;
  uint32_t memory_type;
  PhysicalAddress start_address;
  PhysicalAddress end_address;
};
static_assert(sizeof(MemoryMappedNode) == 24);

// Hardware, messaging and media vendor nodes share this shape; vendor data follows.
struct VendorNode {
  DevicePathProtocol header;
  Guid vendor_guid;
};
static_assert(sizeof(VendorNode) == 20);

struct ControllerNode {
  DevicePathProtocol header;
  uint32_t controller_number;
};
static_assert(sizeof(ControllerNode) == 8);

struct AcpiNode {
  DevicePathProtocol header;
  uint32_t hid;
  uint32_t uid;
};
static_assert(sizeof(AcpiNode) == 12);

// Followed by the HID, UID and CID strings, each ended by a zero byte.
struct AcpiExtendedNode {
  DevicePathProtocol header;
  uint32_t hid;
  uint32_t uid;
  uint32_t cid;
};
static_assert(sizeof(AcpiExtendedNode) == 16);

struct AcpiAdrNode {
  DevicePathProtocol header;
  uint32_t adr;
};
static_assert(sizeof(AcpiAdrNode) == 8);

struct AtapiNode {
  DevicePathProtocol header;
  uint8_t primary_secondary;
  uint8_t slave_master;
  uint16_t lun;
};
static_assert(sizeof(AtapiNode) == 8);

struct ScsiNode {
  DevicePathProtocol header;
  uint16_t target_id;
  uint16_t lun;
};
static_assert(sizeof(ScsiNode) == 8);

struct UsbNode {
  DevicePathProtocol header;
  uint8_t parent_port_number;
  uint8_t interface_number;
};
static_assert(sizeof(UsbNode) == 6);

// 0xFFFF in an id field and 0xFF in a class field match anything.
struct UsbClassNode {
  DevicePathProtocol header;
  uint16_t vendor_id;
  uint16_t product_id;
  uint8_t device_class;
  uint8_t device_subclass;
  uint8_t device_protocol;
};
static_assert(sizeof(UsbClassNode) == 11);

// Followed by the serial number in UTF-16.
struct UsbWwidNode {
  DevicePathProtocol header;
  uint16_t interface_number;
  uint16_t vendor_id;
  uint16_t product_id;
};
static_assert(sizeof(UsbWwidNode) == 10);

struct LogicalUnitNode {
  DevicePathProtocol header;
  uint8_t lun;
};
static_assert(sizeof(LogicalUnitNode) == 5);

struct SataNode {
  DevicePathProtocol header;
  uint16_t hba_port_number;
  uint16_t port_multiplier_port_number;  // 0xFFFF when the device is connected directly
  uint16_t lun;
};
static_assert(sizeof(SataNode) == 10);

struct NvmeNode {
  DevicePathProtocol header;
  uint32_t namespace_id;
  uint64_t namespace_uuid;
};
static_assert(sizeof(NvmeNode) == 16);

struct MacAddressNode {
  DevicePathProtocol header;
  uint8_t mac_address[32];
  uint8_t if_type;
};
static_assert(sizeof(MacAddressNode) == 37);

struct Ipv4Node {
  DevicePathProtocol header;
  uint8_t local_ip_address[4];
  uint8_t remote_ip_address[4];
  uint16_t local_port;
  uint16_t remote_port;
  uint16_t protocol;
  uint8_t static_ip_address;
  uint8_t gateway_ip_address[4];
  uint8_t subnet_mask[4];
};
static_assert(sizeof(Ipv4Node) == 27);

struct Ipv6Node {
  DevicePathProtocol header;
  uint8_t local_ip_address[16];
  uint8_t remote_ip_address[16];
  uint16_t local_port;
  uint16_t remote_port;
  uint16_t protocol;
  uint8_t ip_address_origin;
  uint8_t prefix_length;
  uint8_t gateway_ip_address[16];
};
static_assert(sizeof(Ipv6Node) == 60);

// Followed by the URI's bytes, unterminated.
struct UriNode {
  DevicePathProtocol header;
};

struct SdNode {
  DevicePathProtocol header;
  uint8_t slot_number;
};
static_assert(sizeof(SdNode) == 5);

inline constexpr uint8_t kMbrTypePcAt = 0x01;
inline constexpr uint8_t kMbrTypeGpt = 0x02;
inline constexpr uint8_t kSignatureNone = 0x00;
inline constexpr uint8_t kSignatureMbr = 0x01;
inline constexpr uint8_t kSignatureGuid = 0x02;

struct HardDriveNode {
  DevicePathProtocol header;
  uint32_t partition_number;
  uint64_t partition_start;  // in blocks
  uint64_t partition_size;
  uint8_t signature[16];
  uint8_t mbr_type;
  uint8_t signature_type;
};
static_assert(sizeof(HardDriveNode) == 42);

struct CdRomNode {
  DevicePathProtocol header;
  uint32_t boot_entry;
  uint64_t partition_start;
  uint64_t partition_size;
};
static_assert(sizeof(CdRomNode) == 24);

// Followed by the path name in UTF-16, ended by a zero character.
struct FilePathNode {
  DevicePathProtocol header;
};
static_assert(sizeof(FilePathNode) == 4);

struct MediaProtocolNode {
  DevicePathProtocol header;
  Guid protocol;
};
static_assert(sizeof(MediaProtocolNode) == 20);

// A file inside a firmware volume, or the volume itself, by name.
struct FirmwareFileNode {
  DevicePathProtocol header;
  Guid file_name;
};
static_assert(sizeof(FirmwareFileNode) == 20);

struct FirmwareVolumeNode {
  DevicePathProtocol header;
  Guid volume_name;
};
static_assert(sizeof(FirmwareVolumeNode) == 20);

struct RelativeOffsetNode {
  DevicePathProtocol header;
  uint32_t reserved;
  uint64_t starting_offset;
  uint64_t ending_offset;
};
static_assert(sizeof(RelativeOffsetNode) == 24);

// A legacy boot device; followed by its description as a zero-ended ASCII string.
struct BbsNode {
  DevicePathProtocol header;
  uint16_t device_type;
  uint16_t status_flag;
};
static_assert(sizeof(BbsNode) == 8);

#pragma pack(pop)

// Texts of nodes and paths. The returned strings are pool memory that the caller frees.
struct DevicePathToTextProtocol {
  static constexpr Guid kGuid = {0x8B843E20, 0x8132, 0x4852, {0x90, 0xCC, 0x55, 0x1A, 0x4E, 0x4A, 0x7F, 0x1C}};

  Char16*(EFIAPI* convert_device_node_to_text)(const DevicePathProtocol* device_node, bool display_only,
                                               bool allow_shortcuts);
  Char16*(EFIAPI* convert_device_path_to_text)(const DevicePathProtocol* device_path, bool display_only,
                                               bool allow_shortcuts);
};
static_assert(sizeof(DevicePathToTextProtocol) == 16);

// Paths from their text form; the returned paths are pool memory that the caller frees.
struct DevicePathFromTextProtocol {
  static constexpr Guid kGuid = {0x05C99A21, 0xC70F, 0x4AD2, {0x8A, 0x5F, 0x35, 0xDF, 0x33, 0x43, 0xF5, 0x1E}};

  DevicePathProtocol*(EFIAPI* convert_text_to_device_node)(const Char16* text_device_node);
  DevicePathProtocol*(EFIAPI* convert_text_to_device_path)(const Char16* text_device_path);
};
static_assert(sizeof(DevicePathFromTextProtocol) == 16);

}  // namespace kova::efi
