#pragma once
// The back-navigation list of the text-mode application: the pages that the user went through, each with the page
// that led to it, so that going back returns along the way that the user came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"

namespace kova::engine {

// A page object of the application, by its form handle and its page number.
struct PageKey {
  uint64_t form_handle = 0;
  uint32_t number = 0;

  friend bool operator==(const PageKey&, const PageKey&) = default;
};

class PageHistory {
 public:
  // Lookups scan the application's pages from `first_page_index` on.
  PageHistory(size_t page_count, size_t first_page_index);

  struct Step {
    size_t page_index;  // of the page to go back to
    size_t position;    // of the page's own entry
  };

  // Where going back from `page` leads; EFI_NOT_FOUND when the page is not in the history, has no predecessor or
  // its predecessor is no longer among `pages`.
  Result<Step> Find(const PageKey& page, std::span<const PageKey> pages) const;

  // Records a move. A target that is already in the history cuts it back to the target, so that the history never
  // loops; EFI_ABORTED when there is no target page.
  Status Push(const std::optional<PageKey>& from, const std::optional<PageKey>& to);

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    PageKey page;
    std::optional<PageKey> predecessor;
  };

  std::optional<size_t> PositionOf(const PageKey& page) const;

  std::vector<Entry> entries_;
  size_t first_page_index_;
};

}  // namespace kova::engine
