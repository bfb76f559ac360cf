#pragma once
// The graphical setup's hot keys: one table of rows, each a key and the handler that runs for it. A key that no
// widget consumed is offered to the table (outside modal dialogs every key, inside them only F12).

#include <cstdint>
#include <span>

#include "platform/efi/simple_text_input.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {

struct FunctionKeyRow {
  uint16_t scan_code = 0;
  char16_t character = 0;
  uint32_t shift_state = 0;
  void (*handler)() = nullptr;
  // The text-mode application copies this flag into its binding (F2, F5 and F1).
  uint64_t flag = 0;
};

// The table's keys, by their names in the firmware's list of scan codes.
inline constexpr uint16_t kScanF1 = efi::scan::kF1;
inline constexpr uint16_t kScanF2 = efi::scan::kF2;
inline constexpr uint16_t kScanF3 = efi::scan::kF3;
inline constexpr uint16_t kScanF5 = efi::scan::kF5;
inline constexpr uint16_t kScanF6 = efi::scan::kF6;
inline constexpr uint16_t kScanF7 = efi::scan::kF7;
inline constexpr uint16_t kScanF8 = efi::scan::kF8;
inline constexpr uint16_t kScanF10 = efi::scan::kF10;
inline constexpr uint16_t kScanF11 = efi::scan::kF11;
inline constexpr uint16_t kScanF12 = efi::scan::kF12;
inline constexpr uint16_t kScanEscape = efi::scan::kEsc;

// The 11 rows in order: F3, F7, F8, F12, F6, F10, F2, F5, F1, ESC, F11.
std::span<const FunctionKeyRow> FunctionKeyTable();
// The handlers that pages supply for the rows; a row whose handler is not set runs nothing.
struct FunctionKeyHandlers {
  void (*favourites)() = nullptr;     // F3
  void (*ov_mode)() = nullptr;        // F7
  void (*boot_menu)() = nullptr;      // F8
  void (*screenshot)() = nullptr;     // F12
  void (*fans)() = nullptr;           // F6
  void (*save)() = nullptr;           // F10
  void (*load_previous)() = nullptr;  // F2
  void (*load_defaults)() = nullptr;  // F5
  void (*help)() = nullptr;           // F1
  void (*escape)() = nullptr;         // ESC
};
void SetFunctionKeyHandlers(const FunctionKeyHandlers& handlers);

// Runs the handler of every row whose key equals the key and whose shift state the key's satisfies
// (MatchShiftState: a row of shift state 0 takes a key with no modifier held, the valid bit aside); false in every
// case.
bool DispatchFunctionKey(const toolkit::KeyRecord& key);

}  // namespace kova::gui
