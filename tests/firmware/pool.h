#pragma once
// The firmware's memory: pool and pages from the host heap, with every block accounted for. A test can make the Nth
// allocation fail, or every allocation above a size, and the fixture fails a test that leaks or frees a block twice.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/efi/system_table.h"
#include "tests/firmware/faults.h"

namespace kova::test {

// The blocks freed most recently, so that a second free of one can be told from a pointer never handed out. A long
// run frees millions of blocks and hands their addresses out again; only the last few thousand are kept, so that
// the record neither grows nor slows the run down.
class RecentFrees {
 public:
  void Add(const void* address);
  void Remove(const void* address) { sequence_of_.erase(address); }
  bool Contains(const void* address) const { return sequence_of_.count(address) != 0; }

 private:
  static constexpr size_t kKept = 4096;
  std::unordered_map<const void*, uint64_t> sequence_of_;
  std::deque<std::pair<const void*, uint64_t>> order_;  // oldest first; an entry is stale once its address moved on
  uint64_t next_ = 0;
};

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool();

  // The boot services, with the firmware's status codes.
  Status AllocatePool(efi::MemoryType type, uint64_t size, void** buffer);
  Status FreePool(void* buffer);
  Status AllocatePages(efi::AllocateType type, efi::MemoryType memory_type, uint64_t pages,
                       efi::PhysicalAddress* memory);
  Status FreePages(efi::PhysicalAddress memory, uint64_t pages);
  Status GetMemoryMap(uint64_t* map_size, efi::MemoryDescriptor* map, uint64_t* map_key, uint64_t* descriptor_size,
                      uint32_t* descriptor_version);

  // Failure injection. `FailAllocation(1)` fails the next allocation, `FailAllocation(3)` the third from now; each
  // call adds one more failing allocation. Pool and pages count alike.
  void FailAllocation(uint64_t nth_from_now);
  void FailAllAllocations(bool fail) { fail_all_ = fail; }
  void ClearFailures();
  // Large allocations also ask this switch.
  void SetFaults(FaultSwitch* faults) { fault_switch_ = faults; }

  // What the code under test holds right now.
  size_t live_blocks() const { return blocks_.size(); }
  uint64_t live_bytes() const;
  uint64_t allocation_count() const { return allocations_; }
  bool Owns(const void* buffer) const { return blocks_.count(buffer) != 0; }
  std::optional<efi::MemoryType> TypeOf(const void* buffer) const;

  // Faults seen so far (double frees, foreign pointers), and one line for each block still held.
  const std::vector<std::string>& faults() const { return faults_; }
  std::vector<std::string> DescribeLeaks() const;

  // Forgets the blocks held now, so that the leak check ignores them (memory that the test itself handed over).
  void Forget(const void* buffer);

  // A test that checks the leak report itself takes it over; the fixture then stays quiet.
  void Acknowledge() { acknowledged_ = true; }
  bool acknowledged() const { return acknowledged_; }

 private:
  struct Block {
    uint64_t size = 0;
    efi::MemoryType type = efi::MemoryType::kBootServicesData;
    uint64_t sequence = 0;
    bool pages = false;
    void* host = nullptr;  // what to give back to the host allocator
    bool mapped = false;   // from mmap (placed pages) rather than the heap
  };

  bool ShouldFail(uint64_t size);
  void Fault(std::string text);

  std::map<const void*, Block> blocks_;
  RecentFrees freed_;
  std::set<uint64_t> fail_at_;
  bool fail_all_ = false;
  FaultSwitch* fault_switch_ = nullptr;
  bool acknowledged_ = false;
  uint64_t allocations_ = 0;
  uint64_t map_key_ = 1;
  std::vector<std::string> faults_;
};

}  // namespace kova::test
