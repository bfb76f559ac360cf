#include "engine/store/order_list.h"

#include <algorithm>
#include <cstddef>

namespace kova::engine {

OrderList OrderFromBytes(ByteView value, size_t count, uint16_t marker) {
  OrderList order(count, marker);
  for (size_t i = 0; i < count && 2 * i + 1 < value.size(); ++i) order[i] = LoadUnaligned<uint16_t>(&value[2 * i]);
  return order;
}

Bytes OrderToBytes(const OrderList& order) {
  Bytes bytes(order.size() * 2);
  for (size_t i = 0; i < order.size(); ++i) StoreUnaligned(&bytes[2 * i], order[i]);
  return bytes;
}

Status ApplyOrderWrite(OrderList& order, size_t slot, uint16_t value, uint16_t marker) {
  if (slot >= order.size()) return Status::kInvalidParameter;
  const uint16_t old = order[slot];
  if (value == old) return Status::kSuccess;
  const auto at = order.begin() + static_cast<std::ptrdiff_t>(slot);
  if (value == marker) {
    std::move(at + 1, order.end(), at);
    order.back() = marker;
    return Status::kSuccess;
  }
  const auto held = std::find(order.begin(), order.end(), value);
  if (old == marker) {
    if (held == order.end()) {
      *std::find(order.begin(), order.end(), marker) = value;
      return Status::kSuccess;
    }
    // The option leaves its place and becomes the last enabled entry.
    const auto first_marker = std::find(held + 1, order.end(), marker);
    std::move(held + 1, first_marker, held);
    *(first_marker - 1) = value;
    return Status::kSuccess;
  }
  order[slot] = value;
  if (held != order.end() && held != at) *held = old;
  return Status::kSuccess;
}

}  // namespace kova::engine
