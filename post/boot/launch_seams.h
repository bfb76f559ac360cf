#pragma once
// The pieces of a launch that other parts of the POST side supply; the driver connects them. A piece that nothing
// supplies is skipped.

#include "common/status.h"
#include "platform/device_path.h"

namespace kova::post {

struct LaunchSeams {
  // Sends the security freeze-lock to every disk before an image starts.
  void (*freeze_security_disks)() = nullptr;
  // A driver-health repair of the device of a path that did not load.
  Status (*repair_device_by_path)(const DevicePath& path) = nullptr;
  // The console's screen mode, for a legacy boot that needs text mode.
  bool (*console_in_graphics_mode)() = nullptr;
  void (*console_to_text)() = nullptr;
};
void SetLaunchSeams(const LaunchSeams& seams);

}  // namespace kova::post
