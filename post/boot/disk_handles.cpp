#include "post/boot/disk_handles.h"

#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::post {

efi::Handle FindWholeDiskHandle(efi::Handle handle) {
  efi::BootServices* bs = GetBootServices();
  efi::Handle current = handle;
  // Each step goes one node up; a path has fewer nodes than this.
  for (int depth = 0; depth < 64; ++depth) {
    auto* block_io = HandleProtocol<efi::BlockIoProtocol>(current);
    if (block_io == nullptr || block_io->media == nullptr) return handle;
    if (!block_io->media->logical_partition) return current;
    const auto path = DevicePathOfHandle(current);
    if (!path || path->IsEmpty() || bs == nullptr) return handle;
    Bytes shorter;
    size_t nodes = path->NodeCount();
    for (const DevicePathNode node : *path) {
      if (--nodes == 0) break;
      AppendBytes(shorter, node.whole);
    }
    shorter.insert(shorter.end(), {efi::device_path::kTypeEnd, 0xFF, 4, 0});
    auto parent_path = DevicePath::Parse(shorter);
    if (!parent_path) return handle;
    efi::DevicePathProtocol* remaining = parent_path->get_mutable();
    efi::Handle parent = nullptr;
    if (bs->locate_device_path(&efi::BlockIoProtocol::kGuid, &remaining, &parent) != Status::kSuccess ||
        parent == current) {
      return handle;
    }
    current = parent;
  }
  return handle;
}

}  // namespace kova::post
