#pragma once
// What the front end's main loop hands the engine once each pass, between user actions: the form updates that
// other drivers queued, and the questions whose refresh group a driver signalled. Notifications only mark; the
// tables and values change here.

#include <cstddef>

namespace kova::engine {

// Applies the queued package-list notices; each list ends in its last state.
void DrainPendingFormUpdates();
// Re-reads each question whose refresh group was signalled; an interactive one then tells its driver, CHANGING
// and CHANGED, with the old value kept for it. The number of questions served.
size_t ServeRefreshGroups();

}  // namespace kova::engine
