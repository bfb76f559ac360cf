#include "gui/pages/favourite_list.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/control_values.h"
#include "engine/ifr/ifr_accessors.h"
#include "gui/forms/dynamic_rows.h"
#include "gui/forms/form_pages.h"
#include "platform/variable.h"

namespace kova::gui {
namespace {

struct DefaultFavorite {
  uint16_t prompt;
  uint16_t form_id;
};
// The questions a new board starts with in its favourites, by prompt and form of the board's form set.
constexpr DefaultFavorite kDefaultFavorites[] = {
    {2021, 10009}, {2067, 10009}, {1876, 10009}, {1880, 10009}, {1879, 10009}, {1883, 10009},
    {1886, 10009}, {1984, 10009}, {195, 10038},  {537, 10010},  {3052, 10010}, {38, 10015},
    {2480, 10015}, {36, 10090},   {1809, 10090}, {1250, 10015},
};

}  // namespace

void FavoriteList::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  auto stored = ReadVariable(u"FavList", kFavoritesGuid);
  had_stored_list_ = static_cast<bool>(stored);
  if (!stored) return;
  // Whole entries only: a short or odd-sized list keeps what it holds in full.
  const size_t count = stored->data.size() / sizeof(FavoriteEntry);
  if (count == 0) return;
  entries_.resize(count);
  std::memcpy(entries_.data(), stored->data.data(), count * sizeof(FavoriteEntry));
}

Status FavoriteList::Save() {
  if (entries_.empty()) {
    const Status status = DeleteVariable(u"FavList", kFavoritesGuid);
    if (!IsError(status) || status == Status::kNotFound) had_stored_list_ = false;
    return status == Status::kNotFound ? Status::kSuccess : status;
  }
  const Status status = WriteVariable(
      u"FavList", kFavoritesGuid, kFavListAttributes,
      ByteView(reinterpret_cast<const uint8_t*>(entries_.data()), entries_.size() * sizeof(FavoriteEntry)));
  if (!IsError(status)) had_stored_list_ = true;
  return status;
}

bool FavoriteList::Contains(const FavoriteEntry& entry) const {
  return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}

bool FavoriteList::Add(const FavoriteEntry& entry) {
  if (Contains(entry)) return false;
  entries_.push_back(entry);
  changed = true;
  return true;
}

bool FavoriteList::Remove(const FavoriteEntry& entry) {
  const auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it == entries_.end()) return false;
  entries_.erase(it);
  changed = true;
  return true;
}

void FavoriteList::Clear() {
  if (entries_.empty()) return;
  entries_.clear();
  changed = true;
}

FavoriteList& Favorites() {
  static FavoriteList list;
  return list;
}

uint16_t PromptOf(const engine::ControlRecord& control) {
  if (control.prompt_string_id != 0) return control.prompt_string_id;
  return control.question != nullptr ? engine::IfrPromptToken(control.question) : 0;
}

std::optional<FavoriteEntry> FavoriteEntryOf(const engine::ControlRecord& control) {
  auto page = engine::PageRecordAt(control.page_id);
  if (!page) return std::nullopt;
  return FavoriteEntry{control.ordinal, control.instance, (*page)->form_id};
}

const engine::ControlRecord* FindFavoriteControl(const FavoriteEntry& entry) {
  auto page_id = FindFormById(entry.form_id);
  if (!page_id) return nullptr;
  auto page = engine::PageRecordAt(*page_id);
  if (!page) return nullptr;
  for (uint32_t position : (*page)->controls) {
    const engine::ControlRecord* control = ControlAt(position);
    if (control == nullptr || control->question == nullptr) continue;
    if (control->ordinal == entry.ordinal && control->instance == entry.instance) {
      return IsDynamicControl(*control) ? nullptr : control;
    }
  }
  return nullptr;
}

bool DeletedAllFavorites() {
  auto flag = ReadVariable(u"CheckFavDelAll", kFavoritesGuid);
  return flag && !flag->data.empty() && flag->data[0] == 1;
}

void SetDeletedAllFavorites(bool deleted) {
  const uint8_t value = deleted ? 1 : 0;
  (void)WriteVariable(u"CheckFavDelAll", kFavoritesGuid, kDeletedAllAttributes, ByteView(&value, 1));
}

void SyncDefaultFavorites(bool forced) {
  FavoriteList& list = Favorites();
  list.LoadOnce();
  if (!forced && list.had_stored_list()) return;
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (tables == nullptr) return;
  for (const engine::PageRecord& page : tables->pages()) {
    if (!GetsFormPage(page) || !InBoardFormSet(page) || page.controls.empty()) continue;
    for (uint32_t position : page.controls) {
      const engine::ControlRecord* control = ControlAt(position);
      if (control == nullptr || control->question == nullptr || IsDynamicControl(*control)) continue;
      // The first row of the question's prompt and form; Add skips a favourite that is there already, so setup
      // entered again in the same boot adds nothing twice.
      const uint16_t prompt = PromptOf(*control);
      const auto row =
          std::find_if(std::begin(kDefaultFavorites), std::end(kDefaultFavorites),
                       [&](const DefaultFavorite& r) { return r.form_id == page.form_id && r.prompt == prompt; });
      if (row != std::end(kDefaultFavorites)) list.Add({control->ordinal, control->instance, page.form_id});
    }
  }
}

}  // namespace kova::gui
