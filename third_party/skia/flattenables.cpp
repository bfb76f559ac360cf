// Skia's registry of flattenables serves serialization, which the product never uses.
#include "SkFlattenable.h"

void SkFlattenable::InitializeFlattenablesIfNeeded() {}
