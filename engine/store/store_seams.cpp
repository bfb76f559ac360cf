#include "engine/store/store_seams.h"

#include <iterator>

#include "kova/string_ids.h"

namespace kova::engine {
namespace {

StoreSeams Seams;

// In the order of Confirmation.
constexpr ConfirmationText kTexts[] = {
    {strings::kLoadPreviousValues, strings::kLoadPreviousValuesQuery},
    {strings::kLoadFailSafeDefaults, strings::kLoadFailSafeDefaultsQuery},
    {strings::kLoadOptimizedDefaults, strings::kLoadOptimizedDefaultsQuery},
    {strings::kSaveSetupValues, strings::kSaveQuery},
    {strings::kSaveAndExit, strings::kSaveAndExitQuery},
    {strings::kExitWithoutSaving, strings::kExitWithoutSavingQuery},
    {strings::kSaveAndReset, strings::kSaveAndResetQuery},
    {strings::kResetWithoutSaving, strings::kResetWithoutSavingQuery},
    {strings::kSaveUserDefaults, strings::kSaveQuery},
};
static_assert(std::size(kTexts) == static_cast<size_t>(Confirmation::kUserDefaults) + 1);

}  // namespace

ConfirmationText TextOf(Confirmation confirmation) { return kTexts[static_cast<size_t>(confirmation)]; }

const StoreSeams& GetStoreSeams() { return Seams; }
void SetStoreSeams(const StoreSeams& seams) { Seams = seams; }

}  // namespace kova::engine
