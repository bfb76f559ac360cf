#pragma once
// The whole disk above a partition: the boot side names and sizes drives by the disk, not by the partition that an
// option points at.

#include "platform/efi/base.h"

namespace kova::post {

// The first handle above `handle` whose Block IO media is not a logical partition; the handle itself when it is a
// whole disk, or when the walk up fails on the way.
efi::Handle FindWholeDiskHandle(efi::Handle handle);

}  // namespace kova::post
