#include "tests/firmware/pool.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kova::test {
namespace {

constexpr uint64_t kPageSize = 4096;
// The firmware's pool gives 8-byte alignment, not 16; the block starts 8 bytes into a 16-aligned host block, and
// those 8 bytes hold a guard that the free checks.
constexpr uint64_t kGuard = 0x4C4F4F5041564F4Bull;
constexpr size_t kGuardSize = sizeof(kGuard);
// Pool types from here to 0x7FFFFFFF are the platform's own and invalid; the top half is the OS loader's.
constexpr uint32_t kMaxMemoryType = 15;
constexpr uint32_t kFirstOemType = 0x70000000;

bool ValidPoolType(efi::MemoryType type) {
  const auto raw = static_cast<uint32_t>(type);
  if (type == efi::MemoryType::kConventional || type == efi::MemoryType::kPersistent) return false;
  return raw < kMaxMemoryType || raw >= kFirstOemType;
}

const char* TypeName(efi::MemoryType type) {
  switch (type) {
    case efi::MemoryType::kLoaderData:
      return "loader data";
    case efi::MemoryType::kBootServicesData:
      return "boot-services data";
    case efi::MemoryType::kRuntimeServicesData:
      return "runtime-services data";
    default:
      return "other";
  }
}

}  // namespace

void RecentFrees::Add(const void* address) {
  ++next_;
  sequence_of_[address] = next_;
  order_.emplace_back(address, next_);
  if (order_.size() <= kKept) return;
  const auto [oldest, sequence] = order_.front();
  order_.pop_front();
  const auto found = sequence_of_.find(oldest);
  if (found != sequence_of_.end() && found->second == sequence) sequence_of_.erase(found);
}

Pool::~Pool() {
  for (auto& [address, block] : blocks_) {
    if (block.mapped) {
      munmap(block.host, block.size);
    } else {
      std::free(block.host);
    }
  }
}

void Pool::Fault(std::string text) { faults_.push_back(std::move(text)); }

void Pool::FailAllocation(uint64_t nth_from_now) {
  if (nth_from_now > 0) fail_at_.insert(allocations_ + nth_from_now);
}

void Pool::ClearFailures() {
  fail_at_.clear();
  fail_all_ = false;
}

bool Pool::ShouldFail(uint64_t size) {
  ++allocations_;
  if (fail_all_) return true;
  if (fault_switch_ != nullptr && size >= FaultSwitch::kLargeAllocationBytes &&
      fault_switch_->Call(FaultKind::kLargeAllocation)) {
    return true;
  }
  return fail_at_.erase(allocations_) != 0;
}

uint64_t Pool::live_bytes() const {
  uint64_t total = 0;
  for (const auto& [address, block] : blocks_) total += block.size;
  return total;
}

std::optional<efi::MemoryType> Pool::TypeOf(const void* buffer) const {
  const auto found = blocks_.find(buffer);
  if (found == blocks_.end()) return std::nullopt;
  return found->second.type;
}

void Pool::Forget(const void* buffer) {
  const auto found = blocks_.find(buffer);
  if (found == blocks_.end()) return;
  // The memory stays allocated: whoever holds it now may still use it.
  found->second.host = nullptr;
  blocks_.erase(found);
}

std::vector<std::string> Pool::DescribeLeaks() const {
  std::vector<std::string> lines;
  for (const auto& [address, block] : blocks_) {
    char line[160];
    std::snprintf(line, sizeof(line), "%s of %llu bytes (%s), allocation #%llu, at %p", block.pages ? "pages" : "pool",
                  static_cast<unsigned long long>(block.size), TypeName(block.type),
                  static_cast<unsigned long long>(block.sequence), address);
    lines.emplace_back(line);
  }
  return lines;
}

Status Pool::AllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
  if (buffer == nullptr || !ValidPoolType(type)) return Status::kInvalidParameter;
  if (ShouldFail(size) || size > (1ull << 40)) return Status::kOutOfResources;
  auto* host = static_cast<uint8_t*>(std::malloc(size + kGuardSize));
  if (host == nullptr) return Status::kOutOfResources;
  std::memcpy(host, &kGuard, kGuardSize);
  // Fresh pool holds leftovers on real firmware; a recognisable pattern makes reads of it show.
  std::memset(host + kGuardSize, 0xAF, size);
  void* user = host + kGuardSize;
  ++map_key_;
  blocks_[user] = Block{size, type, allocations_, false, host, false};
  freed_.Remove(user);
  *buffer = user;
  return Status::kSuccess;
}

Status Pool::FreePool(void* buffer) {
  if (buffer == nullptr) return Status::kInvalidParameter;
  const auto found = blocks_.find(buffer);
  if (found == blocks_.end() || found->second.pages) {
    char line[120];
    std::snprintf(line, sizeof(line), "FreePool(%p): %s", buffer,
                  freed_.Contains(buffer)  ? "freed twice"
                  : found != blocks_.end() ? "pages freed as pool"
                                           : "not a pool block");
    Fault(line);
    return Status::kInvalidParameter;
  }
  auto* host = static_cast<uint8_t*>(found->second.host);
  if (std::memcmp(host, &kGuard, kGuardSize) != 0) {
    char line[120];
    std::snprintf(line, sizeof(line), "FreePool(%p): the 8 bytes before the block were overwritten", buffer);
    Fault(line);
  }
  std::free(host);
  blocks_.erase(found);
  freed_.Add(buffer);
  ++map_key_;
  return Status::kSuccess;
}

Status Pool::AllocatePages(efi::AllocateType type, efi::MemoryType memory_type, uint64_t pages,
                           efi::PhysicalAddress* memory) {
  if (memory == nullptr || !ValidPoolType(memory_type)) return Status::kInvalidParameter;
  if (static_cast<uint32_t>(type) > static_cast<uint32_t>(efi::AllocateType::kAddress)) {
    return Status::kInvalidParameter;
  }
  if (pages == 0 || pages > (1ull << 28)) return pages == 0 ? Status::kSuccess : Status::kOutOfResources;
  if (ShouldFail(pages * kPageSize)) return Status::kOutOfResources;
  const uint64_t bytes = pages * kPageSize;

  void* host = nullptr;
  bool mapped = false;
  if (type == efi::AllocateType::kAddress) {
    if (*memory % kPageSize != 0) return Status::kNotFound;
    host = mmap(reinterpret_cast<void*>(*memory), bytes, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (host == MAP_FAILED || host != reinterpret_cast<void*>(*memory)) {
      if (host != MAP_FAILED) munmap(host, bytes);
      return Status::kNotFound;
    }
    mapped = true;
  } else if (type == efi::AllocateType::kMaxAddress && *memory < (1ull << 46)) {
    // Below 2 GiB is what the host offers for a limit; a limit lower than what it gave is not met.
    host = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (host == MAP_FAILED) return Status::kOutOfResources;
    if (reinterpret_cast<uint64_t>(host) + bytes - 1 > *memory) {
      munmap(host, bytes);
      return Status::kNotFound;
    }
    mapped = true;
  } else {
    host = std::aligned_alloc(kPageSize, bytes);
    if (host == nullptr) return Status::kOutOfResources;
    std::memset(host, 0xAF, bytes);
  }
  ++map_key_;
  blocks_[host] = Block{bytes, memory_type, allocations_, true, host, mapped};
  freed_.Remove(host);
  *memory = reinterpret_cast<efi::PhysicalAddress>(host);
  return Status::kSuccess;
}

Status Pool::FreePages(efi::PhysicalAddress memory, uint64_t pages) {
  void* address = reinterpret_cast<void*>(memory);
  const auto found = blocks_.find(address);
  if (found == blocks_.end() || !found->second.pages || found->second.size != pages * kPageSize) {
    char line[120];
    std::snprintf(line, sizeof(line), "FreePages(%p, %llu): %s", address, static_cast<unsigned long long>(pages),
                  freed_.Contains(address) ? "freed twice"
                  : found == blocks_.end() ? "not an allocation of pages"
                  : !found->second.pages   ? "pool freed as pages"
                                           : "a different page count than allocated");
    Fault(line);
    return Status::kNotFound;
  }
  if (found->second.mapped) {
    munmap(found->second.host, found->second.size);
  } else {
    std::free(found->second.host);
  }
  blocks_.erase(found);
  freed_.Add(address);
  ++map_key_;
  return Status::kSuccess;
}

Status Pool::GetMemoryMap(uint64_t* map_size, efi::MemoryDescriptor* map, uint64_t* map_key, uint64_t* descriptor_size,
                          uint32_t* descriptor_version) {
  if (map_size == nullptr) return Status::kInvalidParameter;
  // One conventional range below 4 GiB and the blocks handed out as pages.
  std::vector<efi::MemoryDescriptor> entries;
  entries.push_back({static_cast<uint32_t>(efi::MemoryType::kConventional), 0, 0x100000, 0, 0x1F000, 0xF});
  for (const auto& [address, block] : blocks_) {
    if (!block.pages) continue;
    entries.push_back(
        {static_cast<uint32_t>(block.type), 0, reinterpret_cast<uint64_t>(address), 0, block.size / kPageSize, 0xF});
  }
  const uint64_t needed = entries.size() * sizeof(efi::MemoryDescriptor);
  if (descriptor_size != nullptr) *descriptor_size = sizeof(efi::MemoryDescriptor);
  if (descriptor_version != nullptr) *descriptor_version = 1;
  if (*map_size < needed) {
    *map_size = needed;
    return Status::kBufferTooSmall;
  }
  if (map == nullptr) return Status::kInvalidParameter;
  std::memcpy(map, entries.data(), needed);
  *map_size = needed;
  if (map_key != nullptr) *map_key = map_key_;
  return Status::kSuccess;
}

}  // namespace kova::test
