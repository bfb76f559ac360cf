// The probe image starts the probe: a driver of its own, in a volume of its own, so that the product's entry point
// stays the product's.
#include "platform/runtime/image.h"
#include "tests/machine/probe/probe_driver.h"

namespace kova {

Status ImageEntry(efi::Handle image, efi::SystemTable* table) { return test::probe::StartProbe(image, table); }

}  // namespace kova
