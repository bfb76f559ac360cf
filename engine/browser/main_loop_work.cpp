#include "engine/browser/main_loop_work.h"

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/forms/form_parser.h"

namespace kova::engine {

void DrainPendingFormUpdates() {
  if (FormParser* parser = GetFormParser()) parser->DrainPendingFormUpdates();
}

size_t ServeRefreshGroups() {
  FormParser* parser = GetFormParser();
  const EngineTables* tables = GetEngineTables();
  if (parser == nullptr || tables == nullptr || tables->controls() == nullptr) return 0;
  size_t served = 0;
  for (const uint32_t position : parser->TakeSignalledRefreshControls()) {
    const auto& controls = *tables->controls();
    if (position >= controls.size() || controls[position].hii_handle == 0) continue;
    const ControlRecord& control = controls[position];
    (void)RefreshControlValue(control);
    ++served;
    if ((control.flags & ControlRecord::kInteractive) == 0) continue;
    SaveControlOldValue(&control);
    (void)RunInteractiveControlCallback(control, control.question_id, EngineCallbackAction::kChanging);
  }
  return served;
}

}  // namespace kova::engine
