#pragma once
// The firmware's smaller services: the status-code sink, the ACPI table protocol with its root pointers, Unicode
// collation, device paths as text, and the hand-off block list with its boot mode.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/acpi.h"
#include "platform/efi/device_path.h"
#include "platform/efi/hob.h"
#include "platform/efi/status_code.h"
#include "platform/efi/unicode_collation.h"

namespace kova::test {

class Pool;

// Records every report; debug strings (the network client's trace) are kept as text too.
class StatusCodes {
 public:
  struct Report {
    efi::StatusCodeType type;
    efi::StatusCodeValue value;
    uint32_t instance;
    Bytes data;  // the extended data after its header
  };

  StatusCodes();
  efi::StatusCodeRuntimeProtocol* protocol() { return &protocol_; }
  Status ReportStatusCode(efi::StatusCodeType type, efi::StatusCodeValue value, uint32_t instance,
                          const efi::StatusCodeData* data);
  const std::vector<Report>& reports() const { return reports_; }
  // The ASCII text of the debug-string reports, in order.
  const std::string& debug_text() const { return debug_text_; }

 private:
  efi::StatusCodeRuntimeProtocol protocol_{};
  std::vector<Report> reports_;
  std::string debug_text_;
};

// Installed tables are copied and their checksums fixed; the root pointer's extended table lists them.
class AcpiTables {
 public:
  AcpiTables();
  efi::AcpiTableProtocol* protocol() { return &protocol_; }
  Status Install(const void* table, uint64_t size, uint64_t* key);
  Status Uninstall(uint64_t key);
  // The installed tables with this signature, in the order they were installed.
  std::vector<ByteView> Find(uint32_t signature) const;
  // The root pointer, for the configuration table under both ACPI GUIDs.
  efi::AcpiRsdp* root() { return &rsdp_; }

 private:
  void Rebuild();

  efi::AcpiTableProtocol protocol_{};
  std::map<uint64_t, Bytes> tables_;
  uint64_t next_key_ = 1;
  efi::AcpiRsdp rsdp_{};
  Bytes xsdt_;
};

// Case folding of ASCII and Latin-1, FAT names in upper case, and the shell's patterns (* ? [set]).
class UnicodeCollation {
 public:
  UnicodeCollation();
  efi::UnicodeCollation2Protocol* protocol2() { return &collation2_; }
  efi::UnicodeCollationProtocol* protocol1() { return &collation1_; }

 private:
  efi::UnicodeCollation2Protocol collation2_{};
  efi::UnicodeCollationProtocol collation1_{};
};

// The text forms of device paths, as the firmware prints them ("PciRoot(0x0)/Pci(0x1F,0x2)/...").
class DevicePathText {
 public:
  explicit DevicePathText(Pool& pool);
  efi::DevicePathToTextProtocol* protocol() { return &protocol_; }
  static std::u16string NodeText(const efi::DevicePathProtocol* node);
  static std::u16string PathText(const efi::DevicePathProtocol* path);
  efi::Char16* Allocate(const std::u16string& text);

 private:
  Pool& pool_;
  efi::DevicePathToTextProtocol protocol_{};
};

// The hand-off list: the hand-off information record with its boot mode, and an end record.
class HobList {
 public:
  HobList();
  void* data() { return hobs_.data(); }

 private:
  std::vector<uint64_t> hobs_;  // 8-byte aligned, as records are
};

}  // namespace kova::test
