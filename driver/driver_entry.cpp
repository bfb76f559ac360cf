#include "driver/driver_entry.h"

#include "driver/probe/probe_driver.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) { return probe::StartProbe(image, table); }

}  // namespace kova::driver
