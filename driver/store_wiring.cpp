#include "driver/store_wiring.h"

#include "engine/startup/browser_seams.h"
#include "engine/store/variable_cache.h"

namespace kova::driver {

void ConnectVariableCache() {
  engine::BrowserSeams seams = engine::GetBrowserSeams();
  // The first build has no defaults yet: an empty store leaves its entry empty.
  seams.init_variable_cache = [] { return engine::InitVariableCache(); };
  seams.release_variable_cache = engine::ReleaseVariableCache;
  engine::SetBrowserSeams(seams);
}

}  // namespace kova::driver
