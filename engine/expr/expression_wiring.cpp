#include "engine/expr/expression_wiring.h"

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/store/store_seams.h"

namespace kova::engine {
namespace {

// The store speaks browser actions; CHANGING is the one whose engine code differs.
EngineCallbackAction EngineActionOf(uint32_t browser_action) {
  if (browser_action == static_cast<uint32_t>(efi::BrowserAction::kChanging)) return EngineCallbackAction::kChanging;
  return static_cast<EngineCallbackAction>(browser_action);
}

}  // namespace

void ConnectStoreToExpressions() {
  StoreSeams seams = GetStoreSeams();
  seams.save_refused = [] { return CheckNoSubmitIf(); };
  seams.password_needs_encoding = PasswordNeedsEncoding;
  seams.control_callback = [](const ControlRecord& control, uint32_t action) {
    return RunInteractiveControlCallback(control, control.question_id, EngineActionOf(action));
  };
  seams.form_callbacks = [](uint32_t action) { RunFormCallbacks(EngineActionOf(action)); };
  SetStoreSeams(seams);
}

}  // namespace kova::engine
