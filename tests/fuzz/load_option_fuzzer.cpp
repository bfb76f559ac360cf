// Boot#### and Driver#### values with their device-path lists, and "LegacyDevOrder" values: the first byte splits
// the input into a load option and a group list. Every accepted path is walked node by node, and every group's
// entries are read, all within the value.
#include <cstddef>
#include <cstdint>

#include "common/byte_reader.h"
#include "engine/store/legacy_dev_order.h"
#include "platform/device_path.h"
#include "post/boot/load_option.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = data[0] < size ? data[0] : size - 1;
  const kova::ByteView option_bytes(data + 1, split);
  const kova::ByteView groups_bytes(data + 1 + split, size - 1 - split);

  if (const auto option = kova::post::ParseLoadOption(option_bytes)) {
    kova::ByteReader reader(option->file_paths);
    size_t nodes = 0;
    while (!reader.empty()) {
      const auto path = kova::DevicePath::Read(reader);
      if (!path) __builtin_trap();  // the list was checked when it was read
      for (const kova::DevicePathNode node : *path) {
        if (node.whole.size() < 4) __builtin_trap();
        ++nodes;
      }
    }
    if (nodes > option->file_paths.size()) __builtin_trap();
  }

  for (const kova::engine::LegacyGroup& group : kova::engine::LegacyGroups(groups_bytes)) {
    if (group.offset + group.size() > groups_bytes.size()) __builtin_trap();
    uint32_t sum = 0;
    for (size_t i = 0; i < group.member_count(); ++i) sum += group.member(groups_bytes, i) & 0xFF;
    (void)sum;
  }
  (void)kova::post::ParseOrder(groups_bytes);
  return 0;
}
