#include "driver/store_wiring.h"

#include "engine/startup/browser_seams.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"

namespace kova::driver {

void ConnectVariableCache() {
  engine::BrowserSeams seams = engine::GetBrowserSeams();
  // The first build has no defaults yet: an empty store leaves its entry empty.
  seams.init_variable_cache = [] { return engine::InitVariableCache(); };
  seams.release_variable_cache = engine::ReleaseVariableCache;
  engine::SetBrowserSeams(seams);

  // A text-mode front end that a board runs shows what a discard, loaded defaults or a new language changed.
  engine::StoreSeams store = engine::GetStoreSeams();
  store.refresh_text_application = engine::RefreshSetupApp;
  engine::SetStoreSeams(store);
}

}  // namespace kova::driver
