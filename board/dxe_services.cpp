#include "board/dxe_services.h"

namespace kova::board {

DxeServicesTable* FindDxeServices(const efi::SystemTable& table) {
  for (uint64_t i = 0; i < table.number_of_table_entries; ++i) {
    if (table.configuration_table[i].vendor_guid == DxeServicesTable::kGuid) {
      return static_cast<DxeServicesTable*>(table.configuration_table[i].vendor_table);
    }
  }
  return nullptr;
}

}  // namespace kova::board
