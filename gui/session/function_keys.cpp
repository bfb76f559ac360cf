/*
 * Matches a key against a constant table and runs the handler of each row it fits. The rows hold
 * small forwarding functions that look up the installed handler set at the moment of the key
 * press, so the pages' handlers may be set or replaced after the table exists.
 */
#include "gui/session/function_keys.h"

#include "common/shift_state.h"

namespace kova::gui {
namespace {

FunctionKeyHandlers& Handlers() {
  static FunctionKeyHandlers handlers;
  return handlers;
}

template <auto Member>
void Run() {
  // The member is a template argument, so every row gets its own plain function pointer; a null
  // member makes the key do nothing.
  if (void (*handler)() = Handlers().*Member) handler();
}

void DoNothing() {}

constexpr FunctionKeyRow kRows[] = {
    {kScanF3, 0, 0, Run<&FunctionKeyHandlers::favourites>, 0},
    {kScanF7, 0, 0, Run<&FunctionKeyHandlers::ov_mode>, 0},
    {kScanF8, 0, 0, Run<&FunctionKeyHandlers::boot_menu>, 0},
    {kScanF12, 0, 0, Run<&FunctionKeyHandlers::screenshot>, 0},
    {kScanF6, 0, 0, Run<&FunctionKeyHandlers::fans>, 0},
    {kScanF10, 0, 0, Run<&FunctionKeyHandlers::save>, 0},
    {kScanF2, 0, 0, Run<&FunctionKeyHandlers::load_previous>, 1},
    {kScanF5, 0, 0, Run<&FunctionKeyHandlers::load_defaults>, 1},
    {kScanF1, 0, 0, Run<&FunctionKeyHandlers::help>, 1},
    {kScanEscape, 0, 0, Run<&FunctionKeyHandlers::escape>, 0},
    // F11 is labelled for a tool that this setup does not have.
    {kScanF11, 0, 0, DoNothing, 0},
};

}  // namespace

std::span<const FunctionKeyRow> FunctionKeyTable() { return kRows; }

void SetFunctionKeyHandlers(const FunctionKeyHandlers& handlers) { Handlers() = handlers; }

bool DispatchFunctionKey(const toolkit::KeyRecord& key) {
  for (const FunctionKeyRow& row : kRows) {
    if (key.scan_code == row.scan_code && key.character == row.character &&
        MatchShiftState(row.shift_state, key.shift_state)) {
      // The loop goes on after a match: two rows with the same key would both run.
      row.handler();
    }
  }
  return false;
}

}  // namespace kova::gui
