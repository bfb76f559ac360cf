#pragma once
// The steps of start-up and clean-up that other parts of the driver supply (the POST front end, the text screen,
// the variable cache, the form-package parser and the Form Browser 2 service); the driver connects them before the
// engine starts. A step that nothing supplies is skipped, and an interface that nothing supplies is not installed.

#include "common/status.h"

namespace kova::engine {

struct BrowserSeams {
  // Start-up, in the order in which they run.
  Status (*init_screen_buffers)() = nullptr;
  Status (*init_variable_cache)() = nullptr;
  void (*driver_init_default)() = nullptr;  // the default of the driver-init hook
  void (*remove_prior_form_browser)() = nullptr;
  Status (*register_console_notifications)() = nullptr;
  // Removes the setup-state interface that a handler of the driver-init hook installed, when the start fails.
  void (*uninstall_setup_state)() = nullptr;

  // The interfaces installed on the front-end handle.
  void* post_front_end = nullptr;
  void* form_browser = nullptr;
  void* logo_cleared = nullptr;

  // Clean-up, in the order in which they run.
  // Lets a running text-mode front end go, or keeps it when a nested power-on flow runs inside it.
  void (*release_text_application)() = nullptr;
  void (*close_refresh_groups)() = nullptr;
  void (*run_form_close_callbacks)() = nullptr;
  void (*release_variable_cache)() = nullptr;
  void (*release_parsed_packages)() = nullptr;
};

const BrowserSeams& GetBrowserSeams();
void SetBrowserSeams(const BrowserSeams& seams);

}  // namespace kova::engine
