#include "platform/hardware.h"
#include "platform/inert_hardware.h"

namespace kova {
namespace {

// A host program without a simulation sees an empty machine.
constinit InertHardware inert;

}  // namespace

Hardware& DefaultHardware() { return inert; }

}  // namespace kova
