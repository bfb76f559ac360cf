#pragma once
// While the engine calls into a driver (its question callback, or an extract or route of its settings), the driver
// may read and change the browser's copy of a variable. These flags say that such a call is running, and the
// context stack says whose package list and variable the call is about.

#include <cstdint>
#include <optional>

#include "engine/tables/engine_tables.h"

namespace kova::engine {

struct CallbackContextEntry {
  HiiHandleValue hii_handle = 0;
  uint32_t variable_index = 0;
};

bool IsDriverRouteActive();
bool IsDriverCallbackActive();
void SetDriverCallbackActive(bool active);

// The innermost context, if a call is running.
std::optional<CallbackContextEntry> CurrentCallbackContext();
void PushCallbackContext(CallbackContextEntry entry);
void PopCallbackContext();

// Marks an extract or route call for its lifetime; a call inside another leaves the flag set.
class ScopedDriverRoute {
 public:
  ScopedDriverRoute();
  ~ScopedDriverRoute();
  ScopedDriverRoute(const ScopedDriverRoute&) = delete;
  ScopedDriverRoute& operator=(const ScopedDriverRoute&) = delete;

 private:
  bool was_active_;
};

// Marks a driver's question callback for its lifetime, in the same way.
class ScopedDriverCallback {
 public:
  ScopedDriverCallback() : was_active_(IsDriverCallbackActive()) { SetDriverCallbackActive(true); }
  ~ScopedDriverCallback() { SetDriverCallbackActive(was_active_); }
  ScopedDriverCallback(const ScopedDriverCallback&) = delete;
  ScopedDriverCallback& operator=(const ScopedDriverCallback&) = delete;

 private:
  bool was_active_;
};

class ScopedCallbackContext {
 public:
  explicit ScopedCallbackContext(CallbackContextEntry entry) { PushCallbackContext(entry); }
  ~ScopedCallbackContext() { PopCallbackContext(); }
  ScopedCallbackContext(const ScopedCallbackContext&) = delete;
  ScopedCallbackContext& operator=(const ScopedCallbackContext&) = delete;
};

}  // namespace kova::engine
