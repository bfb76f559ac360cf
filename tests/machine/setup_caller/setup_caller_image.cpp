// A stand-in POST front end for the machine tests of the graphical setup: its power-on flow asks the platform's form
// browser to show every registered form set, as another driver's SendForm would, and reports what came back.
#include <cstdio>
#include <vector>

#include "platform/efi/form_browser.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_package.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"

namespace kova {
namespace {

constexpr efi::Guid kPostFrontEndGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
constexpr int kOperations = 18;

using Operation = Status(EFIAPI*)();
struct PostFrontEnd {
  Operation operations[kOperations];
};

void Say(const char* text, unsigned long long value) {
  char line[128];
  snprintf(line, sizeof line, "kova-caller: %s %llx\n", text, value);
  DebugLog(line);
}

std::vector<efi::HiiHandle> FormPackageLists() {
  auto* database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (database == nullptr) return {};
  uint64_t size = 0;
  if (database->list_package_lists(database, efi::hii_package::kForms, nullptr, &size, nullptr) !=
      Status::kBufferTooSmall) {
    return {};
  }
  std::vector<efi::HiiHandle> handles(size / sizeof(efi::HiiHandle));
  if (IsError(database->list_package_lists(database, efi::hii_package::kForms, nullptr, &size, handles.data()))) {
    return {};
  }
  return handles;
}

Status EFIAPI RunPostFlow() {
  auto* browser = LocateProtocol<efi::FormBrowser2Protocol>();
  std::vector<efi::HiiHandle> handles = FormPackageLists();
  Say("form package lists", handles.size());
  if (browser == nullptr || handles.empty()) return Status::kNotFound;
  efi::BrowserActionRequest request{};
  const Status status = browser->send_form(browser, handles.data(), handles.size(), nullptr, 0, nullptr, &request);
  Say("send form returned", static_cast<unsigned long long>(status));
  return status;
}

Status EFIAPI NotOffered() { return Status::kUnsupported; }

PostFrontEnd front_end;

}  // namespace

Status ImageEntry(efi::Handle, efi::SystemTable*) {
  for (auto& operation : front_end.operations) operation = &NotOffered;
  front_end.operations[0] = &RunPostFlow;
  efi::Handle handle = nullptr;
  return GetBootServices()->install_protocol_interface(&handle, &kPostFrontEndGuid, efi::InterfaceType::kNative,
                                                       &front_end);
}

}  // namespace kova
