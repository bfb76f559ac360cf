#pragma once
// VoVuvarade: the favourites page (F3, or the frame's "VoVuvarade(F3)" button) with a tree map of every top form of
// the board and its questions, from which questions are added to the favourites; and the favourites tab of Advanced
// Mode (form 10003), whose rows are the favourite questions themselves, edited like any other form row.

#include <cstdint>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "gui/items/item_tree.h"

namespace kova::gui {

// Loads the favourites (adding the defaults where they belong), builds the page and takes over the favourites tab;
// once in each graphical setup run, after the Advanced Mode frame.
void InitVoVuvarade(ItemNode& frame_root);
void FreeVoVuvarade();
ItemNode* VoVuvaradeRoot();

// F3 (only over the Advanced Mode frame) and the frame's button: the page on the form list's "Main".
void OnVoVuvaradeKey();
void ShowVoVuvaradePage();
// Shows the tree of one top form in the tree map.
void SelectFavoriteForm(uint16_t form_id);

// Adds the question to the favourites (a question there already changes nothing).
void ToggleFavorite(const engine::ControlRecord& control);
// "Delete All" and "Recover Default".
void DeleteCheckedFavorites();
void RecoverDefaultFavorites();
// Opens the favourite's form in Advanced Mode with the focus on its row.
void GoToFavoriteSetting(const engine::ControlRecord& control);

// Saves "FavList"; run when the settings are saved.
void SaveFavorites();

// The rows of one form's tree: its questions and, below each reference, the questions of the form it leads to. A
// reference to a missing form or to one already on the way down is a row that does not expand.
struct TreeRow {
  const engine::ControlRecord* control = nullptr;
  uint8_t depth = 0;
  bool expands = false;
};
std::vector<TreeRow> BuildFormQuestionTree(uint16_t page_id);

}  // namespace kova::gui
