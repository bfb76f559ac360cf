#pragma once
// The order lists that the cache keeps for BootOrder and DriverOrder: one u16 option number for each option, with
// the disabled marker in disabled slots, and the enabled entries first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::engine {

using OrderList = std::vector<uint16_t>;

// The first `count` entries of a cached order value; a value that is shorter is padded with the marker.
OrderList OrderFromBytes(ByteView value, size_t count, uint16_t marker);
Bytes OrderToBytes(const OrderList& order);

// A control writes `value` into `slot`. Disabling moves the entries after the slot up and puts the marker last;
// enabling a disabled slot makes the option the last enabled entry; otherwise the two slots swap their options.
// EFI_INVALID_PARAMETER for a slot that is not below the list's size.
Status ApplyOrderWrite(OrderList& order, size_t slot, uint16_t value, uint16_t marker);

}  // namespace kova::engine
