#pragma once
// One switch for the faults a test injects across the services: "fail the Nth call of this kind from now". A test
// that walks a scenario through every point where it can fail arms N = 1, 2, 3, ... in turn, and stops at the first
// N that the scenario finishes without reaching.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/status.h"

namespace kova::test {

enum class FaultKind : uint8_t {
  kVariableWrite,    // a SetVariable that passed the store's rules
  kFileOpen,         // an Open of a file (not of the volume's root)
  kFileWrite,        // a Write to an open file
  kFileClose,        // a Close: the handle goes, and the call reports the failure
  kLargeAllocation,  // a pool or page allocation of at least kLargeAllocationBytes
};
inline constexpr size_t kFaultKinds = 5;

class FaultSwitch {
 public:
  static constexpr uint64_t kLargeAllocationBytes = 64 * 1024;

  // The `nth` call of `kind` from now (1 is the next one) fails with `status`.
  void FailNth(FaultKind kind, uint64_t nth, Status status = Status::kDeviceError) {
    armed_.push_back({kind, calls(kind) + nth, status});
  }
  // Asked by a service at each call of its kind: the status to fail this call with, or nothing.
  std::optional<Status> Call(FaultKind kind) {
    const uint64_t number = ++calls_[Index(kind)];
    for (auto it = armed_.begin(); it != armed_.end(); ++it) {
      if (it->kind == kind && it->call == number) {
        const Status status = it->status;
        armed_.erase(it);
        ++hits_;
        return status;
      }
    }
    return std::nullopt;
  }
  uint64_t calls(FaultKind kind) const { return calls_[Index(kind)]; }
  // How many armed faults have fired; a scenario that left one armed never reached it.
  uint64_t hits() const { return hits_; }
  bool armed() const { return !armed_.empty(); }
  void Clear() { armed_.clear(); }

 private:
  struct Armed {
    FaultKind kind;
    uint64_t call;
    Status status;
  };
  static size_t Index(FaultKind kind) { return static_cast<size_t>(kind); }

  std::array<uint64_t, kFaultKinds> calls_{};
  std::vector<Armed> armed_;
  uint64_t hits_ = 0;
};

}  // namespace kova::test
