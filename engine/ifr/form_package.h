#pragma once
// A forms package checked once, when it is copied: every opcode lies inside the package, is at least as long as the
// fields that the engine reads from it, and every scope is closed. Behind this door the walks read opcodes without
// further checks; a package that fails takes no part in setup.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "engine/ifr/ifr_opcodes.h"

namespace kova::engine {

class FormPackage {
 public:
  static constexpr size_t kHeaderSize = 4;

  // The copy, or nothing when the bytes are not a well-formed forms package (trailing bytes past the package's own
  // length are dropped).
  static std::shared_ptr<const FormPackage> Copy(ByteView bytes);

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  ByteView bytes() const { return bytes_; }
  // The first opcode, or null for a package without any.
  const uint8_t* first() const { return size() > kHeaderSize ? data() + kHeaderSize : nullptr; }
  const uint8_t* end() const { return data() + size(); }
  bool Contains(const uint8_t* opcode) const { return opcode >= data() && opcode < end(); }
  // Whether an opcode starts at this offset (offsets from outside, such as the setup data's, are checked with it).
  bool IsOpcodeAt(uint64_t offset) const { return offset < starts_.size() && starts_[offset]; }

  // Only `Copy` makes one: the tag is private.
  struct CopyTag {
   private:
    friend class FormPackage;
    CopyTag() = default;
  };
  explicit FormPackage(CopyTag) {}

 private:
  Bytes bytes_;
  std::vector<bool> starts_;
};

// Opcode steps inside a checked package.
inline uint8_t OpLength(const uint8_t* op) { return op[1] & ifr::kLengthMask; }
inline bool OpHasScope(const uint8_t* op) { return (op[1] & ifr::kScopeBit) != 0; }
inline const uint8_t* NextOp(const uint8_t* op) { return op + OpLength(op); }
inline uint16_t OpU16(const uint8_t* op, size_t at) { return LoadUnaligned<uint16_t>(op + at); }

// The END that closes the scope that `op` opens; `op` itself when it opens none.
const uint8_t* ScopeEndOf(const uint8_t* op);
// The first opcode after the scope of `op` (after its END), or after `op` when it opens none.
const uint8_t* AfterScope(const uint8_t* op);
// `op` with its scope, up to and including the END that closes it.
inline ByteView OpWithScope(const uint8_t* op) { return {op, static_cast<size_t>(AfterScope(op) - op)}; }

}  // namespace kova::engine
