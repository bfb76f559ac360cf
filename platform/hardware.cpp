#include "platform/hardware.h"

namespace kova {

// The build's own registers: the instructions in the image, an inert machine on the host.
Hardware& DefaultHardware();

namespace {
constinit Hardware* installed = nullptr;
}  // namespace

Hardware& GetHardware() { return installed ? *installed : DefaultHardware(); }

void SetHardware(Hardware* hardware) { installed = hardware; }

void DebugLog(std::string_view text) {
  Hardware& hardware = GetHardware();
  for (const char c : text) hardware.Out8(kDebugPort, static_cast<uint8_t>(c));
}

}  // namespace kova
