#include "tests/firmware/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/firmware/pool.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kDebugStringGuid = {0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};
constexpr efi::StatusCodeValue kDebugStringValue = 0x03040001;  // software, DXE, debug string

uint8_t Checksum(const uint8_t* bytes, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(0 - sum);
}

char16_t Lower(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  return c;
}

char16_t Upper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  return c;
}

bool Match(const char16_t* string, const char16_t* pattern) {
  for (;; ++pattern) {
    switch (*pattern) {
      case 0:
        return *string == 0;
      case u'*':
        for (const char16_t* rest = string;; ++rest) {
          if (Match(rest, pattern + 1)) return true;
          if (*rest == 0) return false;
        }
      case u'?':
        if (*string == 0) return false;
        ++string;
        break;
      case u'[': {
        if (*string == 0) return false;
        const char16_t c = Upper(*string);
        bool found = false;
        ++pattern;
        while (*pattern != 0 && *pattern != u']') {
          if (pattern[1] == u'-' && pattern[2] != 0 && pattern[2] != u']') {
            found = found || (c >= Upper(pattern[0]) && c <= Upper(pattern[2]));
            pattern += 3;
          } else {
            found = found || c == Upper(*pattern);
            ++pattern;
          }
        }
        if (!found || *pattern == 0) return false;
        ++string;
        break;
      }
      default:
        if (Upper(*string) != Upper(*pattern)) return false;
        ++string;
        break;
    }
  }
}

template <typename Self>
struct Collation {
  static int64_t EFIAPI StriColl(Self*, const efi::Char16* a, const efi::Char16* b) {
    for (;; ++a, ++b) {
      const char16_t x = Upper(*a);
      const char16_t y = Upper(*b);
      if (x != y || x == 0) return static_cast<int64_t>(x) - static_cast<int64_t>(y);
    }
  }
  static bool EFIAPI MetaiMatch(Self*, const efi::Char16* string, const efi::Char16* pattern) {
    return Match(string, pattern);
  }
  static void EFIAPI StrLwr(Self*, efi::Char16* string) {
    for (; *string != 0; ++string) *string = Lower(*string);
  }
  static void EFIAPI StrUpr(Self*, efi::Char16* string) {
    for (; *string != 0; ++string) *string = Upper(*string);
  }
  static void EFIAPI FatToStr(Self*, uint64_t size, const char* fat, efi::Char16* string) {
    uint64_t i = 0;
    for (; i < size && fat[i] != 0; ++i) string[i] = static_cast<uint8_t>(fat[i]);
    string[i] = 0;
  }
  static bool EFIAPI StrToFat(Self*, const efi::Char16* string, uint64_t size, char* fat) {
    bool changed = false;
    uint64_t i = 0;
    for (; string[i] != 0 && i < size; ++i) {
      const char16_t c = Upper(string[i]);
      const bool allowed = c < 0x80 && c > 0x20 && std::strchr("\"*+,/:;<=>?[\\]|", static_cast<char>(c)) == nullptr;
      fat[i] = allowed ? static_cast<char>(c) : '_';
      changed = changed || !allowed;
    }
    return !changed && string[i] == 0;
  }
};

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::u16string GuidText(const efi::Guid& g) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return Ascii(text);
}

std::u16string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return Ascii(text);
}

std::u16string HexBytes(const uint8_t* bytes, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof(pair), "%02X", bytes[i]);
    text += Ascii(pair);
  }
  return text;
}

efi::Char16* EFIAPI NodeToText(const efi::DevicePathProtocol* node, bool, bool) {
  if (node == nullptr) return nullptr;
  auto& text = TestFirmware::Current().device_path_text();
  return text.Allocate(DevicePathText::NodeText(node));
}

efi::Char16* EFIAPI PathToText(const efi::DevicePathProtocol* path, bool, bool) {
  if (path == nullptr) return nullptr;
  auto& text = TestFirmware::Current().device_path_text();
  return text.Allocate(DevicePathText::PathText(path));
}

Status EFIAPI ReportThunk(efi::StatusCodeType type, efi::StatusCodeValue value, uint32_t instance, const efi::Guid*,
                          const efi::StatusCodeData* data) {
  return TestFirmware::Current().status_codes().ReportStatusCode(type, value, instance, data);
}

Status EFIAPI InstallTableThunk(efi::AcpiTableProtocol*, const void* table, uint64_t size, uint64_t* key) {
  return TestFirmware::Current().acpi_tables().Install(table, size, key);
}

Status EFIAPI UninstallTableThunk(efi::AcpiTableProtocol*, uint64_t key) {
  return TestFirmware::Current().acpi_tables().Uninstall(key);
}

}  // namespace

StatusCodes::StatusCodes() { protocol_.report_status_code = ReportThunk; }

Status StatusCodes::ReportStatusCode(efi::StatusCodeType type, efi::StatusCodeValue value, uint32_t instance,
                                     const efi::StatusCodeData* data) {
  Report report{type, value, instance, {}};
  if (data != nullptr && data->header_size >= sizeof(efi::StatusCodeData)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data) + data->header_size;
    report.data.assign(bytes, bytes + data->size);
    const bool debug_string = (type & efi::kStatusCodeTypeMask) == efi::kDebugCode || value == kDebugStringValue;
    if (debug_string && data->type == kDebugStringGuid && report.data.size() >= 12) {
      // A string record: its kind (0 ASCII, 1 UTF-16), then a pointer to the text, read while the call lasts.
      const uint32_t kind = LoadUnaligned<uint32_t>(report.data.data());
      const void* text = LoadUnaligned<const void*>(report.data.data() + 4);
      if (kind == 0 && text != nullptr) {
        for (const char* c = static_cast<const char*>(text); *c; ++c) debug_text_.push_back(*c);
      } else if (kind == 1 && text != nullptr) {
        for (const char16_t* c = static_cast<const char16_t*>(text); *c; ++c)
          debug_text_.push_back(static_cast<char>(*c));
      }
    }
  }
  reports_.push_back(std::move(report));
  return Status::kSuccess;
}

AcpiTables::AcpiTables() {
  protocol_.install_acpi_table = InstallTableThunk;
  protocol_.uninstall_acpi_table = UninstallTableThunk;
  std::memcpy(rsdp_.signature, "RSD PTR ", 8);
  std::memcpy(rsdp_.oem_id, "KOVA  ", 6);
  rsdp_.revision = 2;
  rsdp_.length = sizeof(rsdp_);
  Rebuild();
}

Status AcpiTables::Install(const void* table, uint64_t size, uint64_t* key) {
  if (table == nullptr || key == nullptr || size < sizeof(efi::AcpiDescriptionHeader)) {
    return Status::kInvalidParameter;
  }
  const auto header = LoadUnaligned<efi::AcpiDescriptionHeader>(table);
  if (header.length != size) return Status::kInvalidParameter;
  Bytes copy(static_cast<const uint8_t*>(table), static_cast<const uint8_t*>(table) + size);
  copy[offsetof(efi::AcpiDescriptionHeader, checksum)] = 0;
  copy[offsetof(efi::AcpiDescriptionHeader, checksum)] = Checksum(copy.data(), copy.size());
  *key = next_key_++;
  tables_[*key] = std::move(copy);
  Rebuild();
  return Status::kSuccess;
}

Status AcpiTables::Uninstall(uint64_t key) {
  if (tables_.erase(key) == 0) return Status::kNotFound;
  Rebuild();
  return Status::kSuccess;
}

std::vector<ByteView> AcpiTables::Find(uint32_t signature) const {
  std::vector<ByteView> found;
  for (const auto& [key, table] : tables_) {
    if (LoadUnaligned<uint32_t>(table.data()) == signature) found.emplace_back(table);
  }
  return found;
}

void AcpiTables::Rebuild() {
  xsdt_.assign(sizeof(efi::AcpiDescriptionHeader), 0);
  for (const auto& [key, table] : tables_) AppendBytes(xsdt_, reinterpret_cast<uint64_t>(table.data()));
  efi::AcpiDescriptionHeader header{};
  header.signature = efi::AcpiSignature('X', 'S', 'D', 'T');
  header.length = static_cast<uint32_t>(xsdt_.size());
  header.revision = 1;
  std::memcpy(header.oem_id, "KOVA  ", 6);
  std::memcpy(xsdt_.data(), &header, sizeof(header));
  xsdt_[offsetof(efi::AcpiDescriptionHeader, checksum)] = Checksum(xsdt_.data(), xsdt_.size());
  rsdp_.xsdt_address = reinterpret_cast<uint64_t>(xsdt_.data());
  rsdp_.checksum = 0;
  rsdp_.checksum = Checksum(reinterpret_cast<const uint8_t*>(&rsdp_), 20);
  rsdp_.extended_checksum = 0;
  rsdp_.extended_checksum = Checksum(reinterpret_cast<const uint8_t*>(&rsdp_), sizeof(rsdp_));
}

UnicodeCollation::UnicodeCollation() {
  using C2 = Collation<efi::UnicodeCollation2Protocol>;
  using C1 = Collation<efi::UnicodeCollationProtocol>;
  collation2_.stri_coll = C2::StriColl;
  collation2_.metai_match = C2::MetaiMatch;
  collation2_.str_lwr = C2::StrLwr;
  collation2_.str_upr = C2::StrUpr;
  collation2_.fat_to_str = C2::FatToStr;
  collation2_.str_to_fat = C2::StrToFat;
  collation2_.supported_languages = "en";
  collation1_.stri_coll = C1::StriColl;
  collation1_.metai_match = C1::MetaiMatch;
  collation1_.str_lwr = C1::StrLwr;
  collation1_.str_upr = C1::StrUpr;
  collation1_.fat_to_str = C1::FatToStr;
  collation1_.str_to_fat = C1::StrToFat;
  collation1_.supported_languages = "eng";
}

DevicePathText::DevicePathText(Pool& pool) : pool_(pool) {
  protocol_.convert_device_node_to_text = NodeToText;
  protocol_.convert_device_path_to_text = PathToText;
}

efi::Char16* DevicePathText::Allocate(const std::u16string& text) {
  void* memory = nullptr;
  if (IsError(pool_.AllocatePool(efi::MemoryType::kBootServicesData, (text.size() + 1) * 2, &memory))) return nullptr;
  std::memcpy(memory, text.c_str(), (text.size() + 1) * 2);
  return static_cast<efi::Char16*>(memory);
}

std::u16string DevicePathText::NodeText(const efi::DevicePathProtocol* node) {
  namespace dp = efi::device_path;
  const auto* bytes = reinterpret_cast<const uint8_t*>(node);
  const size_t length = node->Length();
  const auto u8 = [&](size_t at) -> uint64_t { return at < length ? bytes[at] : 0; };
  const auto u16 = [&](size_t at) -> uint64_t { return at + 2 <= length ? LoadUnaligned<uint16_t>(bytes + at) : 0; };
  const auto u32 = [&](size_t at) -> uint64_t { return at + 4 <= length ? LoadUnaligned<uint32_t>(bytes + at) : 0; };
  const auto u64 = [&](size_t at) -> uint64_t { return at + 8 <= length ? LoadUnaligned<uint64_t>(bytes + at) : 0; };
  const auto guid = [&](size_t at) {
    return at + 16 <= length ? GuidText(LoadUnaligned<efi::Guid>(bytes + at)) : std::u16string();
  };
  const auto join = [](std::initializer_list<std::u16string> parts) {
    std::u16string text;
    for (const auto& part : parts) {
      if (!text.empty()) text.push_back(u',');
      text += part;
    }
    return text;
  };
  switch (node->type << 8 | node->sub_type) {
    case dp::kTypeHardware << 8 | dp::kHardwarePci:
      return u"Pci(" + join({Hex(u8(5)), Hex(u8(4))}) + u")";
    case dp::kTypeHardware << 8 | dp::kHardwareVendor:
      return u"VenHw(" + guid(4) + (length > 20 ? u"," + HexBytes(bytes + 20, length - 20) : u"") + u")";
    case dp::kTypeAcpi << 8 | dp::kAcpiAcpi: {
      const uint64_t hid = u32(4);
      if (hid == dp::PnpId(0x0A03)) return u"PciRoot(" + Hex(u32(8)) + u")";
      if (hid == dp::PnpId(0x0A08)) return u"PcieRoot(" + Hex(u32(8)) + u")";
      char pnp[16];
      std::snprintf(pnp, sizeof(pnp), "PNP%04X", static_cast<unsigned>(hid >> 16));
      return u"Acpi(" + join({Ascii(pnp), Hex(u32(8))}) + u")";
    }
    case dp::kTypeMessaging << 8 | dp::kMessagingUsb:
      return u"USB(" + join({Hex(u8(4)), Hex(u8(5))}) + u")";
    case dp::kTypeMessaging << 8 | dp::kMessagingSata:
      return u"Sata(" + join({Hex(u16(4)), Hex(u16(6)), Hex(u16(8))}) + u")";
    case dp::kTypeMessaging << 8 | dp::kMessagingNvme:
      return u"NVMe(" + join({Hex(u32(4)), HexBytes(bytes + 8, std::min<size_t>(8, length > 8 ? length - 8 : 0))}) +
             u")";
    case dp::kTypeMessaging << 8 | dp::kMessagingMac:
      return u"MAC(" + join({HexBytes(bytes + 4, std::min<size_t>(6, length > 4 ? length - 4 : 0)), Hex(u8(36))}) +
             u")";
    case dp::kTypeMessaging << 8 | dp::kMessagingVendor:
      return u"VenMsg(" + guid(4) + (length > 20 ? u"," + HexBytes(bytes + 20, length - 20) : u"") + u")";
    case dp::kTypeMedia << 8 | dp::kMediaHardDrive: {
      const uint64_t number = u32(4);
      const uint64_t start = u64(8);
      const uint64_t size = u64(16);
      std::u16string signature;
      if (u8(41) == efi::kSignatureGuid) {
        signature = u"GPT," + guid(24);
      } else if (u8(41) == efi::kSignatureMbr) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(u32(24)));
        signature = u"MBR," + Ascii(text);
      } else {
        signature = Hex(u8(41)) + u",0";
      }
      char number_text[16];
      std::snprintf(number_text, sizeof(number_text), "%llu", static_cast<unsigned long long>(number));
      return u"HD(" + join({Ascii(number_text), signature, Hex(start), Hex(size)}) + u")";
    }
    case dp::kTypeMedia << 8 | dp::kMediaFilePath: {
      std::u16string path;
      for (size_t at = 4; at + 1 < length; at += 2) {
        const char16_t c = static_cast<char16_t>(u16(at));
        if (c == 0) break;
        path.push_back(c);
      }
      return path;
    }
    case dp::kTypeMedia << 8 | dp::kMediaVendor:
      return u"VenMedia(" + guid(4) + (length > 20 ? u"," + HexBytes(bytes + 20, length - 20) : u"") + u")";
    case dp::kTypeMedia << 8 | dp::kMediaFirmwareFile:
      return u"FvFile(" + guid(4) + u")";
    case dp::kTypeMedia << 8 | dp::kMediaFirmwareVolume:
      return u"Fv(" + guid(4) + u")";
    case dp::kTypeBbs << 8 | dp::kBbsBbs: {
      std::u16string description;
      for (size_t at = 8; at < length && bytes[at] != 0; ++at) description.push_back(bytes[at]);
      return u"BBS(" + join({Hex(u16(4)), description, Hex(u16(6))}) + u")";
    }
    default: {
      char head[24];
      std::snprintf(head, sizeof(head), "Path(%u,%u", node->type, node->sub_type);
      return Ascii(head) + (length > 4 ? u"," + HexBytes(bytes + 4, length - 4) : u"") + u")";
    }
  }
}

std::u16string DevicePathText::PathText(const efi::DevicePathProtocol* path) {
  std::u16string text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  for (;;) {
    const auto* node = reinterpret_cast<const efi::DevicePathProtocol*>(bytes);
    if (node->Length() < sizeof(efi::DevicePathProtocol)) break;
    if (node->type == efi::device_path::kTypeEnd) {
      if (node->sub_type == efi::device_path::kEndEntire) break;
      text.push_back(u',');
    } else {
      if (!text.empty() && text.back() != u',') text.push_back(u'/');
      text += NodeText(node);
    }
    bytes += node->Length();
  }
  return text;
}

HobList::HobList() {
  efi::HobHandoffInfoTable handoff{};
  handoff.header = {efi::hob_type::kHandoff, sizeof(handoff), 0};
  handoff.version = 9;
  handoff.boot_mode = efi::BootMode::kFullConfiguration;
  const efi::HobGenericHeader end{efi::hob_type::kEndOfHobList, sizeof(efi::HobGenericHeader), 0};
  hobs_.resize((sizeof(handoff) + sizeof(end)) / sizeof(uint64_t));
  std::memcpy(hobs_.data(), &handoff, sizeof(handoff));
  std::memcpy(reinterpret_cast<uint8_t*>(hobs_.data()) + sizeof(handoff), &end, sizeof(end));
  auto* table = reinterpret_cast<efi::HobHandoffInfoTable*>(hobs_.data());
  table->end_of_hob_list = reinterpret_cast<efi::PhysicalAddress>(hobs_.data()) + sizeof(handoff);
}

}  // namespace kova::test
