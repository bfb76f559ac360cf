#include "board/legacy_placement.h"

#include <vector>

#include "board/log.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/shadow_ram.h"

namespace kova::board {
namespace {

struct PlacementState {
  LegacyPlacementProtocol protocol{};
  LegacyTableRegion region{};
  uint32_t used = 0;  // bytes of the region that copies and their alignment took
  std::vector<LegacyPlacement> placements;
  efi::Handle handle = nullptr;
};
PlacementState State;

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

Status EFIAPI Place(LegacyPlacementProtocol* self, const void* data, uint64_t size, uint64_t alignment,
                    LegacyPlacement* placed) {
  if (self != &State.protocol || data == nullptr || size == 0) return Status::kInvalidParameter;
  if (alignment == 0) alignment = 1;
  if (!IsPowerOfTwo(alignment) || alignment > State.region.size) return Status::kInvalidParameter;
  const uint64_t free_start = uint64_t{State.region.base} + State.used;
  const uint64_t start = (free_start + alignment - 1) & ~(alignment - 1);
  const uint64_t end = uint64_t{State.region.base} + State.region.size;
  if (start > end || size > end - start) {
    Log("legacy placement: %llu bytes refused, %u of %u used", static_cast<unsigned long long>(size), State.used,
        State.region.size);
    return Status::kOutOfResources;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  Hardware& hardware = GetHardware();
  SetShadowRamWritable(true);
  for (uint64_t i = 0; i < size; ++i) hardware.Write8(start + i, bytes[i]);
  SetShadowRamWritable(false);
  State.used = static_cast<uint32_t>(start + size - State.region.base);
  const LegacyPlacement where{static_cast<uint32_t>(start), static_cast<uint32_t>(size)};
  State.placements.push_back(where);
  if (placed != nullptr) *placed = where;
  Log("legacy placement: %llu bytes at %05x", static_cast<unsigned long long>(size), where.address);
  return Status::kSuccess;
}

}  // namespace

Status InstallLegacyPlacement(LegacyTableRegion region) {
  if (State.handle != nullptr) return Status::kAlreadyStarted;
  if (region.size == 0) return Status::kInvalidParameter;
  State = PlacementState{};
  State.protocol = {nullptr, Place};
  State.region = region;
  return InstallProtocol(&State.handle, &State.protocol);
}

void RemoveLegacyPlacement() {
  if (State.handle == nullptr) return;
  UninstallProtocol(State.handle, &State.protocol);
  State.handle = nullptr;
}

std::span<const LegacyPlacement> LegacyPlacements() { return State.placements; }

}  // namespace kova::board
