#include "engine/tables/page_history.h"

namespace kova::engine {
namespace {
constexpr size_t kGrowth = 20;
}  // namespace

PageHistory::PageHistory(size_t page_count, size_t first_page_index) : first_page_index_(first_page_index) {
  entries_.reserve(page_count + kGrowth);
}

std::optional<size_t> PageHistory::PositionOf(const PageKey& page) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].page == page) return i;
  }
  return std::nullopt;
}

Result<PageHistory::Step> PageHistory::Find(const PageKey& page, std::span<const PageKey> pages) const {
  const auto position = PositionOf(page);
  if (!position || !entries_[*position].predecessor) return Status::kNotFound;
  for (size_t i = first_page_index_; i < pages.size(); ++i) {
    if (pages[i] == *entries_[*position].predecessor) return Step{i, *position};
  }
  return Status::kNotFound;
}

Status PageHistory::Push(const std::optional<PageKey>& from, const std::optional<PageKey>& to) {
  if (from == to) return Status::kSuccess;
  if (!to) return Status::kAborted;
  if (const auto position = PositionOf(*to); position && (entries_[*position].predecessor || *position == 0)) {
    entries_.resize(*position + 1);
    return Status::kSuccess;
  }
  std::optional<PageKey> predecessor;
  if (!entries_.empty()) predecessor = entries_.back().page;
  entries_.push_back({*to, predecessor});
  return Status::kSuccess;
}

}  // namespace kova::engine
