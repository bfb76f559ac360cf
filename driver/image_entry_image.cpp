// The product image starts the driver.
#include "platform/runtime/image.h"
#include "driver/driver_entry.h"

namespace kova {

Status ImageEntry(efi::Handle image, efi::SystemTable* table) { return driver::DriverImageEntry(image, table); }

}  // namespace kova
