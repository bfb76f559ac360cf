#include "toolkit/core/dirty_rect_list.h"

namespace kova::toolkit {

bool DirtyRectList::Add(const Rect& rect, const Rect& screen) {
  if (!rect.Overlaps(screen)) return false;
  Rect grown = rect.Intersected(screen);
  // A grown entry can meet entries it did not meet before; joining until nothing meets keeps every screen pixel in
  // one entry, so translucent layers are never blended twice.
  for (int i = 0; i < count_;) {
    if (entries_[i].Overlaps(grown)) {
      grown = grown.United(entries_[i]).Intersected(screen);
      entries_[i] = entries_[--count_];
      i = 0;
    } else {
      ++i;
    }
  }
  if (count_ == kCapacity) {
    entries_[0] = screen;
    count_ = 1;
    return true;
  }
  entries_[count_++] = grown;
  return true;
}

}  // namespace kova::toolkit
