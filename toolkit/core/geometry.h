#pragma once
// Screen rectangles in pixels. Dirty areas and view bounds are kept in floats, as the drawing library takes them.

#include <algorithm>
#include <cstdint>

namespace kova::toolkit {

struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static constexpr Rect FromSize(float x, float y, float width, float height) { return {x, y, x + width, y + height}; }

  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return !(left < right && top < bottom); }

  // Both non-empty and their interiors meet; rectangles that only touch do not overlap.
  constexpr bool Overlaps(const Rect& other) const {
    return !IsEmpty() && !other.IsEmpty() && left < other.right && other.left < right && top < other.bottom &&
           other.top < bottom;
  }
  constexpr bool Contains(const Rect& inner) const {
    return left <= inner.left && top <= inner.top && inner.right <= right && inner.bottom <= bottom;
  }

  // The smallest rectangle holding both; an empty rectangle adds nothing.
  constexpr Rect United(const Rect& other) const {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
  // The common part; empty ({0, 0, 0, 0}) when there is none.
  constexpr Rect Intersected(const Rect& other) const {
    const Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                 std::min(bottom, other.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  constexpr Rect Outset(float by) const { return {left - by, top - by, right + by, bottom + by}; }
  constexpr Rect Offset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kova::toolkit
