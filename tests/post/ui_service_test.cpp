/*
 * Calls the UI service through its protocol table, as another firmware driver would, with scripted
 * keys standing in for the user. A second test installs the protocol and counts the installed
 * event through a notify function.
 */
#include "post/dialogs/ui_service.h"

#include <gtest/gtest.h>

#include "platform/protocol.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::post;

class UiService : public TextTest {};

void EFIAPI CountSignal(efi::Event, void* context) { ++*static_cast<int*>(context); }

TEST_F(UiService, AMessageBoxByTokenShowsItsStringsAndAnswersItsButton) {
  UiServiceProtocol& service = GetUiServiceProtocol();
  const UiMessageRequest request{.title_id = 200, .handle = own_, .message_id = 201};
  // The keys are queued before the call, because the call returns only once the box has its
  // answer.
  Script({{efi::scan::kRight, 0}, {0, u'\r'}});
  EXPECT_EQ(service.show_message_box_by_token(&request, 3), 1);
  EXPECT_TRUE(Written(u"Short message"));
  // Without a request no box is shown, and 255 comes back in place of a button.
  EXPECT_EQ(service.show_message_box_by_token(nullptr, 3), 255);
  EXPECT_EQ(service.zero_method(), 0u);
  EXPECT_EQ(service.show_edit_box(own_, 1, 2, nullptr, 0), Status::kUnsupported) << "no graphical front end";
}

TEST_F(UiService, InstallingTwiceKeepsOneInterfaceAndSignalsEachTime) {
  efi::BootServices* boot = GetBootServices();
  efi::Handle image = firmware_.image_handle();
  int signalled = 0;
  efi::Event event = nullptr;
  void* registration = nullptr;
  ASSERT_EQ(boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, CountSignal, &signalled, &event),
            Status::kSuccess);
  ASSERT_EQ(boot->register_protocol_notify(&kUiServiceInstalledEventGuid, event, &registration), Status::kSuccess);
  InstallUiServiceProtocol();
  InstallUiServiceProtocol();
  EXPECT_EQ(signalled, 2);
  // The second install must leave the same interface on the image handle.
  EXPECT_EQ(HandleProtocol<UiServiceProtocol>(image), &GetUiServiceProtocol());
  // The event's context points at a local counter, so the event is closed before that counter goes
  // out of scope.
  boot->close_event(event);
  (void)boot->uninstall_protocol_interface(image, &UiServiceProtocol::kGuid, &GetUiServiceProtocol());
}

}  // namespace
}  // namespace kova::test
