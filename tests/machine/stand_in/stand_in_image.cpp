#include "tests/machine/stand_in/stand_in.h"

#include <cstdarg>
#include <cstdio>

#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"

namespace kova::test {
namespace {

constexpr efi::Guid kPostFrontEndGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
constexpr int kOperations = 18;

struct PostFrontEnd {
  PostFlowOperation operations[kOperations];
};

Status EFIAPI NotOffered() { return Status::kUnsupported; }

PostFrontEnd own_front_end;

}  // namespace

void Say(const char* format, ...) {
  char line[320];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  DebugLog(kReportPrefix);
  DebugLog(line);
  DebugLog("\n");
}

Status InstallStandInPostFlow(PostFlowOperation run_post_flow) {
  if (auto* existing = static_cast<PostFrontEnd*>(internal::LocateProtocol(kPostFrontEndGuid))) {
    existing->operations[0] = run_post_flow;
    return Status::kSuccess;
  }
  for (auto& operation : own_front_end.operations) operation = &NotOffered;
  own_front_end.operations[0] = run_post_flow;
  efi::Handle handle = nullptr;
  return GetBootServices()->install_protocol_interface(&handle, &kPostFrontEndGuid, efi::InterfaceType::kNative,
                                                       &own_front_end);
}

}  // namespace kova::test
