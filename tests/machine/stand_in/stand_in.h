#pragma once
// What the stand-in front ends of the machine tests share: their report lines on the debug port, and the power-on
// flow that each puts in the place of the product's front end.

#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::test {

// The prefix of the image's report lines, such as "kova-text: "; each stand-in defines it.
extern const char kReportPrefix[];

// One report line on the debug port: the prefix, the formatted text and a line end.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...);

using PostFlowOperation = Status(EFIAPI*)();

// Puts `run_post_flow` in the first slot of the power-on front end: that of the product's driver when it installed
// one, else a front end of the stand-in's own, whose other operations are not offered.
Status InstallStandInPostFlow(PostFlowOperation run_post_flow);

}  // namespace kova::test
