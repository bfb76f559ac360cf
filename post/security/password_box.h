#pragma once
// The drive-password box that the POST side uses when nobody supplies another: a framed box in the middle of the
// POST text screen, typed characters shown as stars, keys read from ConIn by polling (the prompt may run from a
// notification, where waiting for an event is not allowed).

#include "post/security/disk_security.h"

namespace kova::post {

DiskPasswordBox& DefaultDiskPasswordBox();

}  // namespace kova::post
