#pragma once
// The screen areas to composite again in the next pass: disjoint rectangles, at most 40, after which the whole screen
// is one rectangle.

#include <array>
#include <span>

#include "toolkit/core/geometry.h"

namespace kova::toolkit {

class DirtyRectList {
 public:
  static constexpr int kCapacity = 40;

  // Clips to the screen and merges with every entry that it meets, until the entries are disjoint again. False when
  // nothing of the rectangle lies on the screen.
  bool Add(const Rect& rect, const Rect& screen);
  void Clear() { count_ = 0; }
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::span<Rect> rects() { return {entries_.data(), static_cast<size_t>(count_)}; }
  std::span<const Rect> rects() const { return {entries_.data(), static_cast<size_t>(count_)}; }

 private:
  std::array<Rect, kCapacity> entries_{};
  int count_ = 0;
};

}  // namespace kova::toolkit
