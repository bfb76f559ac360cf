#include "engine/tables/page_history.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr PageKey kMain{0x10, 0}, kAdvanced{0x10, 1}, kCpu{0x20, 0}, kMemory{0x20, 1};

TEST(PageHistory, GoingBackFollowsTheWayIn) {
  const PageKey pages[] = {kMain, kAdvanced, kCpu, kMemory};
  PageHistory history(4, 0);
  EXPECT_EQ(history.Push(std::nullopt, kMain), Status::kSuccess);
  EXPECT_EQ(history.Push(kMain, kAdvanced), Status::kSuccess);
  EXPECT_EQ(history.Push(kAdvanced, kCpu), Status::kSuccess);

  const auto back = history.Find(kCpu, pages);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->page_index, 1u);
  EXPECT_EQ(back->position, 2u);
  EXPECT_EQ(history.Find(kMain, pages).status(), Status::kNotFound) << "the first page has no predecessor";
  EXPECT_EQ(history.Find(kMemory, pages).status(), Status::kNotFound) << "not in the history";
  EXPECT_EQ(history.Find(kCpu, std::span(pages, 1)).status(), Status::kNotFound) << "predecessor gone";
}

TEST(PageHistory, ATargetAlreadyVisitedCutsTheHistoryBack) {
  PageHistory history(4, 0);
  history.Push(std::nullopt, kMain);
  history.Push(kMain, kAdvanced);
  history.Push(kAdvanced, kCpu);
  EXPECT_EQ(history.Push(kCpu, kAdvanced), Status::kSuccess);
  EXPECT_EQ(history.size(), 2u);
  EXPECT_EQ(history.Push(kAdvanced, kMain), Status::kSuccess);
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(history.Push(kMain, kMain), Status::kSuccess);
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(history.Push(kMain, std::nullopt), Status::kAborted);
}

TEST(PageHistory, LookupsScanFromTheFirstPageIndex) {
  const PageKey pages[] = {kAdvanced, kMain, kAdvanced, kCpu};
  PageHistory history(4, 2);
  history.Push(std::nullopt, kAdvanced);
  history.Push(kAdvanced, kCpu);
  const auto back = history.Find(kCpu, pages);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->page_index, 2u);
}

}  // namespace
}  // namespace kova::test
