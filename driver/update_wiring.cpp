#include "driver/update_wiring.h"

#include "update/net/net_trace.h"

namespace kova::driver {

void ConnectUpdater() { update::StartFirmwareTrace(); }

}  // namespace kova::driver
