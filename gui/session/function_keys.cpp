#include "gui/session/function_keys.h"

namespace kova::gui {
namespace {

constexpr uint32_t kShiftStateValid = 0x80000000;

FunctionKeyHandlers& Handlers() {
  static FunctionKeyHandlers handlers;
  return handlers;
}

template <auto Member>
void Run() {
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

bool MatchShiftState(uint32_t key_shift_state, uint32_t row_shift_state) {
  const uint32_t held = key_shift_state & ~kShiftStateValid;
  if (row_shift_state == 0) return held == 0;
  return (held & row_shift_state) == row_shift_state;
}

bool DispatchFunctionKey(const toolkit::KeyRecord& key) {
  for (const FunctionKeyRow& row : kRows) {
    if (key.scan_code == row.scan_code && key.character == row.character &&
        MatchShiftState(key.shift_state, row.shift_state)) {
      row.handler();
    }
  }
  return false;
}

}  // namespace kova::gui
