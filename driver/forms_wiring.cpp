#include "driver/forms_wiring.h"

#include "engine/browser/form_browser.h"
#include "engine/expr/control_callbacks.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/startup/browser_seams.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"

namespace kova::driver {
namespace {

std::optional<uint16_t> QuestionOffset(const engine::ControlRecord& control) {
  if (!control.question) return std::nullopt;
  return engine::IfrVarOffset(control);
}

// The cache and both defaults copies follow the variable list: new variables are read from their stores and the
// pages of every parsed package list get their control defaults; a shorter list drops the entries past its end,
// so that a later variable at the same position does not inherit a removed one's value.
void FollowVariableCount(size_t old_count, size_t new_count) {
  engine::VariableCache& cache = engine::GetVariableCache();
  if (new_count < old_count) {
    if (cache.entries && cache.entries->size() > new_count) cache.entries->resize(new_count);
    if (cache.manufacturing.size() > new_count) cache.manufacturing.resize(new_count);
    if (cache.standard.size() > new_count) cache.standard.resize(new_count);
    return;
  }
  const engine::FormParser* parser = engine::GetFormParser();
  if (!parser) return;
  for (const engine::PackageListItem& row : parser->rows()) {
    if (row.package) (void)engine::GrowVariableCache(row.handle, static_cast<uint32_t>(old_count));
  }
}

}  // namespace

void ConnectFormParser() {
  engine::StoreSeams store = engine::GetStoreSeams();
  store.question_offset = QuestionOffset;
  store.storage_width = [](const engine::ControlRecord& control) { return engine::IfrStorageWidth(control.question); };
  store.question_maximum = [](const engine::ControlRecord& control) {
    return static_cast<uint16_t>(engine::IfrMaximum(control.question));
  };
  store.parse_form_packages = [] { return engine::EnsureFormParser().InitDynamicParsing(); };
  engine::SetStoreSeams(store);

  engine::FormParserSeams parser = engine::GetFormParserSeams();
  parser.variable_count_changed = FollowVariableCount;
  parser.grow_variable_cache = [](engine::HiiHandleValue handle, size_t old_count) {
    (void)engine::GrowVariableCache(handle, static_cast<uint32_t>(old_count));
  };
  parser.refresh_cache_entry = [](uint32_t index) { (void)engine::CacheRefreshEntry(index); };
  parser.show_unrecoverable_error = [](std::u16string_view message) { (void)engine::ShowUnrecoverableError(message); };
  engine::SetFormParserSeams(parser);

  engine::FormBrowserSeams browser = engine::GetFormBrowserSeams();
  browser.has_form_set = [](efi::HiiHandle handle) { return engine::FindFormSetInPackageList(handle) != nullptr; };
  // A snapshot left from before is not trusted: the session reads the stores afresh.
  browser.ensure_variable_cache = [] {
    if (engine::GetVariableCache().entries) return;
    engine::FreeNvramSnapshot();
    (void)engine::InitVariableCache();
  };
  browser.discard_pending_form_updates = [] {
    if (engine::FormParser* parser = engine::GetFormParser()) parser->DiscardPendingFormUpdates();
  };
  browser.free_nvram_snapshot = engine::FreeNvramSnapshot;
  engine::SetFormBrowserSeams(browser);

  engine::BrowserSeams startup = engine::GetBrowserSeams();
  startup.close_refresh_groups = engine::CloseParserRefreshGroups;
  startup.release_parsed_packages = engine::ReleaseFormParser;
  engine::SetBrowserSeams(startup);
}

}  // namespace kova::driver
