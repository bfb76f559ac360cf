#pragma once
// The driver's entry point, called once the image's runtime has relocated it and run its static constructors.

#include "platform/efi/system_table.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table);

}  // namespace kova::driver
