#include "driver/config_wiring.h"

#include "engine/browser/form_browser.h"
#include "engine/hii/config_routing.h"
#include "engine/hii/route_state.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "post/boot/boot_pages.h"

namespace kova::driver {

void ConnectConfigRouting() {
  engine::StoreSeams store = engine::GetStoreSeams();
  store.read_through_hii = [](uint32_t, const engine::VariableRecord& record) {
    return engine::ReadVarstoreViaHii(record, 0, record.size);
  };
  store.write_through_hii = [](uint32_t, const engine::VariableRecord& record, ByteView value) {
    return engine::WriteVariableThroughConfigRouting(record, value);
  };
  // Drivers may read and change the browser's copy of their variables while the defaults are loaded.
  store.callbacks_active = engine::SetDriverCallbackActive;
  engine::SetStoreSeams(store);

  engine::FormBrowserSeams browser = engine::GetFormBrowserSeams();
  browser.cache_copy = [](uint32_t index) { return engine::CacheCopyBuffer(index); };
  browser.cache_set = [](uint32_t index, size_t offset, ByteView data) {
    return engine::CacheSetBytes(index, offset, data);
  };
  // A driver's write into "LegacyDevOrder" lands in the group of the selected legacy option, found again by its
  // number; when that option is gone nothing is written.
  browser.reselect_legacy_group = [] { return post::ReselectLegacyGroup(post::SelectedLegacyOption()).has_value(); };
  engine::SetFormBrowserSeams(browser);
}

}  // namespace kova::driver
