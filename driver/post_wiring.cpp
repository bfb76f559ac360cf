#include "driver/post_wiring.h"

#include "engine/browser/form_browser.h"
#include "engine/health/driver_health.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_seams.h"
#include "engine/text/setup_app.h"
#include "platform/efi/console_control.h"
#include "platform/protocol.h"
#include "post/boot/launch_seams.h"
#include "post/dialogs/boot_menu.h"
#include "post/dialogs/engine_handlers.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/policy/large_screen_logo.h"
#include "post/policy/platform_hooks.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"
#include "post/security/disk_security.h"

namespace kova::driver {
namespace {

// A clean-up made by a power-on flow entered this deep runs inside the text-mode front end of an outer flow, which
// must stay.
constexpr uint64_t kNestedFlowKeepsTextApplication = 3;

bool ConsoleInGraphicsMode() {
  auto* control = LocateProtocol<efi::ConsoleControlProtocol>();
  if (control == nullptr) return false;
  efi::ConsoleScreenMode mode = efi::ConsoleScreenMode::kText;
  bool graphics = false;
  bool locked = false;
  return !IsError(control->get_mode(control, &mode, &graphics, &locked)) && mode == efi::ConsoleScreenMode::kGraphics;
}

void ConsoleToText() {
  if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) {
    (void)control->set_mode(control, efi::ConsoleScreenMode::kText);
  }
}

}  // namespace

void ConnectPostFlow() {
  engine::BrowserSeams seams = engine::GetBrowserSeams();
  // A text-mode front end that a power-on flow nested inside it runs is kept through the flow's clean-up.
  seams.release_text_application = [] {
    engine::ReleaseSetupApp(post::GetPostFlow().nesting_count >= kNestedFlowKeepsTextApplication);
  };
  if (!seams.init_screen_buffers) seams.init_screen_buffers = [] { return post::GetTextScreen().Init(); };
  seams.driver_init_default = post::InitTextModeAndOsIndications;
  seams.post_front_end = &post::GetPostFrontEnd();
  seams.logo_cleared = &post::GetLogoCleared();
  seams.register_console_notifications = post::RegisterConsoleNotifications;
  engine::SetBrowserSeams(seams);

  // Another driver's SendForm may come before the POST screen stands; while its session runs the hot-key poll is
  // stopped, and a request to enter setup made before it is kept for the flow.
  engine::FormBrowserSeams browser = engine::GetFormBrowserSeams();
  browser.init_post_screen = post::StartPostScreenOnce;
  browser.save_enter_setup_request = [] {
    post::StopPostTimer();
    return post::GetPostFlow().enter_setup_requested;
  };
  browser.restore_enter_setup_request = [](bool requested) { post::GetPostFlow().enter_setup_requested = requested; };
  engine::SetFormBrowserSeams(browser);

  engine::HookDefaults defaults;
  defaults.check_boot_password = post::CheckBootPassword;
  defaults.check_second_password = post::CheckSecondPasswordHook;
  defaults.map_key_to_action = post::MapKeyToAction;
  defaults.poll_post_hotkeys = post::PollPostHotkeys;
  defaults.default_colors = post::GetDefaultColors;
  defaults.map_click_to_action = post::MapClickToAction;
  engine::SetHookDefaults(defaults);

  post::EngineHandlerSeams handlers = post::GetEngineHandlerSeams();
  handlers.check_boot_password = post::CheckBootPassword;
  handlers.enter_setup_requested = [] { return post::GetPostFlow().enter_setup_requested; };
  handlers.pending_boot_flow = [] { return post::GetPostFlow().pending_boot_flow; };
  handlers.stop_key_timer = post::StopPostTimer;
  handlers.freeze_security_disks = [] {
    post::FreezeSecurityDisks();
    return Status::kSuccess;
  };
  post::SetEngineHandlerSeams(handlers);

  post::LaunchSeams launch;
  launch.freeze_security_disks = post::FreezeSecurityDisks;
  launch.repair_device_by_path = [](const DevicePath& path) { return engine::RepairDeviceByPath(path.get()); };
  launch.console_in_graphics_mode = ConsoleInGraphicsMode;
  launch.console_to_text = ConsoleToText;
  post::SetLaunchSeams(launch);

  post::SetLargeScreenLogoDrawer(post::DrawLargeScreenImage);

  engine::BootScreenSeams screen = engine::GetBootScreenSeams();
  screen.refresh_version_line = post::RefreshVersionLine;
  screen.clear_graphics_screen = post::BlackGraphicsScreen;
  screen.select_text_mode = [] {
    post::GetTextScreen().SelectTextMode();
    post::GetTextScreen().ClearTextScreen();
  };
  screen.show_notice = post::ShowSecurityNotice;
  screen.set_display_mode_1024 = post::SetDisplayMode1024;
  screen.stop_post_key_timer = post::StopPostTimer;
  engine::SetBootScreenSeams(screen);
}

}  // namespace kova::driver
