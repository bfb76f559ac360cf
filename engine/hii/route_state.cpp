#include "engine/hii/route_state.h"

#include <vector>

namespace kova::engine {
namespace {

bool route_active = false;
bool callback_active = false;

std::vector<CallbackContextEntry>& ContextStack() {
  static std::vector<CallbackContextEntry> stack;
  return stack;
}

}  // namespace

bool IsDriverRouteActive() { return route_active; }
bool IsDriverCallbackActive() { return callback_active; }
void SetDriverCallbackActive(bool active) { callback_active = active; }

std::optional<CallbackContextEntry> CurrentCallbackContext() {
  const auto& stack = ContextStack();
  if (stack.empty()) return std::nullopt;
  return stack.back();
}

void PushCallbackContext(CallbackContextEntry entry) { ContextStack().push_back(entry); }

void PopCallbackContext() {
  auto& stack = ContextStack();
  if (!stack.empty()) stack.pop_back();
  // The stack's memory is pool memory of the image; give it back once the last call has ended.
  if (stack.empty()) stack.shrink_to_fit();
}

ScopedDriverRoute::ScopedDriverRoute() : was_active_(route_active) { route_active = true; }
ScopedDriverRoute::~ScopedDriverRoute() { route_active = was_active_; }

}  // namespace kova::engine
