#include "engine/startup/boot_logo_table.h"

#include "platform/protocol.h"

namespace kova::engine {
namespace {

BootLogoTable LogoTable;

}  // namespace

BootLogoTable& GetBootLogoTable() { return LogoTable; }

uint8_t BgrtChecksum(const efi::AcpiBgrt& table) {
  efi::AcpiBgrt copy = table;
  copy.header.checksum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof(copy); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(-sum);
}

void MarkBootLogoCleared() {
  if (!LogoTable.installed || (LogoTable.table.status & efi::kBgrtStatusDisplayed) == 0) return;
  auto* acpi = LocateProtocol<efi::AcpiTableProtocol>();
  if (!acpi) return;
  LogoTable.table.status = static_cast<uint8_t>(LogoTable.table.status & ~efi::kBgrtStatusDisplayed);
  LogoTable.table.header.checksum = BgrtChecksum(LogoTable.table);
  if (IsError(acpi->uninstall_acpi_table(acpi, LogoTable.key))) return;
  uint64_t key = 0;
  if (IsError(acpi->install_acpi_table(acpi, &LogoTable.table, sizeof(LogoTable.table), &key))) {
    LogoTable.installed = false;
    return;
  }
  LogoTable.key = key;
}

void RemoveBootLogoTable() {
  if (!LogoTable.installed) return;
  auto* acpi = LocateProtocol<efi::AcpiTableProtocol>();
  if (!acpi || IsError(acpi->uninstall_acpi_table(acpi, LogoTable.key))) return;
  LogoTable.image.Reset();
  LogoTable = BootLogoTable{};
}

}  // namespace kova::engine
