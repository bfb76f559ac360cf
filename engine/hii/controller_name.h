#pragma once
// A controller's name as the driver that manages it gives it, for the names of boot options.

#include <optional>
#include <string>

#include "platform/efi/base.h"

namespace kova::engine {

struct ControllerName {
  std::u16string name;
  bool is_child = false;  // the name came from a driver that opened the controller for the given child
};

// Asks each driver that opened a protocol of the controller (Disk IO left out) for the name: Component Name 2 in
// "en-US", then "en", then Component Name in "eng". With a child, only drivers that opened the controller for that
// child count. Nothing when no driver names it.
std::optional<ControllerName> GetControllerName(efi::Handle controller, efi::Handle child = nullptr);

}  // namespace kova::engine
