// The driver's start points the network client's trace at the firmware's status-code reporting.
#include "driver/update_wiring.h"

#include <gtest/gtest.h>

#include "tests/firmware/test_firmware.h"
#include "update/net/net_trace.h"

namespace kova::test {
namespace {

TEST(UpdateWiring, TheNetworkTraceReachesTheStatusCodeReports) {
  TestFirmware firmware;
  driver::ConnectUpdater();
  update::NetTraceStatus(Status::kTimeout, "UDPReceive");
  EXPECT_NE(firmware.status_codes().debug_text().find("UDPReceive = Time out"), std::string::npos)
      << firmware.status_codes().debug_text();
  update::SetNetTraceSink(nullptr);
}

}  // namespace
}  // namespace kova::test
