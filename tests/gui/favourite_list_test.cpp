// The favourites list as "FavList" stores it: whole 6-byte entries, no duplicates, any number of them.

#include "gui/pages/favourite_list.h"

#include <gtest/gtest.h>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using gui::FavoriteEntry;
using gui::FavoriteList;

TEST(FavoriteList, GrowsPastAHundredAndComesBackAsStored) {
  TestFirmware firmware;
  FavoriteList list;
  list.LoadOnce();
  EXPECT_FALSE(list.had_stored_list());
  for (uint16_t i = 0; i < 150; ++i) EXPECT_TRUE(list.Add({i, 0, 10009}));
  EXPECT_FALSE(list.Add({7, 0, 10009})) << "a question that is already a favourite";
  ASSERT_EQ(list.Save(), Status::kSuccess);
  const auto stored = firmware.variables().Read(u"FavList", gui::kFavoritesGuid);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 150u * 6);
  EXPECT_EQ(firmware.variables().AttributesOf(u"FavList", gui::kFavoritesGuid), 7u);

  FavoriteList again;
  again.LoadOnce();
  EXPECT_TRUE(again.had_stored_list());
  ASSERT_EQ(again.entries().size(), 150u);
  EXPECT_EQ(again.entries()[149], (FavoriteEntry{149, 0, 10009}));
  again.Clear();
  ASSERT_EQ(again.Save(), Status::kSuccess);
  EXPECT_FALSE(firmware.variables().Read(u"FavList", gui::kFavoritesGuid)) << "an empty list removes the variable";
}

TEST(FavoriteList, AListOfOddSizeKeepsItsWholeEntries) {
  TestFirmware firmware;
  const Bytes stored = {1, 0, 0, 0, 0x1D, 0x27, 2, 0, 0, 0, 0x1D, 0x27, 9};
  firmware.variables().Put(u"FavList", gui::kFavoritesGuid, 7, stored);
  FavoriteList list;
  list.LoadOnce();
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[1], (FavoriteEntry{2, 0, 10013}));
}

TEST(FavoriteList, DeleteAllIsRememberedInItsOwnVariable) {
  TestFirmware firmware;
  EXPECT_FALSE(gui::DeletedAllFavorites());
  gui::SetDeletedAllFavorites(true);
  EXPECT_TRUE(gui::DeletedAllFavorites());
  EXPECT_EQ(firmware.variables().AttributesOf(u"CheckFavDelAll", gui::kFavoritesGuid), 3u);
  gui::SetDeletedAllFavorites(false);
  EXPECT_FALSE(gui::DeletedAllFavorites());
}

}  // namespace
}  // namespace kova::test
