#pragma once
// Moving the settings between the variable cache and the stores: save every variable (the boot, driver and legacy
// orders rebuilt from the option tables), discard every change, load the manufacturing or standard defaults, and
// the confirmations in front of them. Each operation announces itself to other drivers through a named event.

#include <optional>

#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"

namespace kova::engine {

// A reset must follow setup.
extern bool ResetNeeded;
// Changes were saved during this run of setup.
extern bool SavedInSession;

// Saves every variable; true when it saved them all. A declined confirmation or a refused submit saves nothing;
// a variable that could not be written does not stop the walk, but makes the result false.
bool SaveAllChanges(std::optional<Confirmation> confirmation = std::nullopt);
// The graphical setup's save: the same walk without a confirmation.
bool SaveAllSettings();
bool SaveChangesAndReset();
void DiscardAllChanges(bool ask);
bool DiscardAndExit();
// Loads one defaults copy into the cache (the variables that setup keeps, and the controls whose default comes
// from an expression, keep their values).
void LoadDefaultValues(const CacheEntries& defaults, std::optional<Confirmation> confirmation = std::nullopt);
// What the front ends run: one of the two copies, the fail-safe (manufacturing) or the optimized (standard)
// defaults, handed to the board's load-defaults hook, whose handlers load it (LoadDefaultValues when the board
// lists none).
enum class DefaultsKind : uint8_t { kManufacturing, kStandard };
void LoadDefaults(DefaultsKind kind, std::optional<Confirmation> confirmation = std::nullopt);

}  // namespace kova::engine
