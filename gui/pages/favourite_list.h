#pragma once
// The favourites: questions that the user collected from anywhere in the forms. They are stored in "FavList" as
// 6-byte entries that name a question by its opcode ordinal, its instance word and its form, so that they survive a
// rebuilt firmware whose question records moved. "CheckFavDelAll" remembers that the user deleted them all, so that
// the built-in default favourites stay away until "Recover Default" asks for them.

#include <cstdint>
#include <span>
#include <vector>

#include "common/status.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/base.h"

namespace kova::gui {

struct FavoriteEntry {
  uint16_t ordinal = 0;
  uint16_t instance = 0;
  uint16_t form_id = 0;
  friend bool operator==(const FavoriteEntry&, const FavoriteEntry&) = default;
};
static_assert(sizeof(FavoriteEntry) == 6);

inline constexpr efi::Guid kFavoritesGuid = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
inline constexpr uint32_t kFavListAttributes = 7;
inline constexpr uint32_t kDeletedAllAttributes = 3;

class FavoriteList {
 public:
  // Reads "FavList" once for the driver's life: whole entries only, a missing or short variable is an empty list.
  void LoadOnce();
  bool loaded() const { return loaded_; }
  // Whether "FavList" existed when it was loaded: then defaults come only on request.
  bool had_stored_list() const { return had_stored_list_; }
  // Writes "FavList" (an empty list removes it). A list written counts as stored from then on, so that setup
  // entered again in the same boot adds no default that the user removed.
  Status Save();

  std::span<const FavoriteEntry> entries() const { return entries_; }
  // False when an equal entry is there already.
  bool Add(const FavoriteEntry& entry);
  bool Remove(const FavoriteEntry& entry);
  bool Contains(const FavoriteEntry& entry) const;
  void Clear();

  // Set whenever the list changes; the favourites tab rebuilds its rows when it finds it set.
  bool changed = true;

  // Forgets everything (tests).
  void Reset() { *this = FavoriteList{}; }

 private:
  bool loaded_ = false;
  bool had_stored_list_ = false;
  std::vector<FavoriteEntry> entries_;
};

FavoriteList& Favorites();

// The entry of a question: its words and the form of its page.
std::optional<FavoriteEntry> FavoriteEntryOf(const engine::ControlRecord& control);
// The question an entry names, on the page of its form in the board's form set; null when it is gone or is a
// dynamic question.
const engine::ControlRecord* FindFavoriteControl(const FavoriteEntry& entry);

// "CheckFavDelAll": 1 once the user deleted every favourite, 0 when a favourite was added or the defaults recovered.
bool DeletedAllFavorites();
void SetDeletedAllFavorites(bool deleted);

// Appends the built-in default favourites that are not in the list yet: at setup start only while the user has no
// stored list (and has not deleted them all), and always when `forced` ("Recover Default").
void SyncDefaultFavorites(bool forced);

uint16_t PromptOf(const engine::ControlRecord& control);

}  // namespace kova::gui
