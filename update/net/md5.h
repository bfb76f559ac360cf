#pragma once
// MD5 (RFC 1321), which CHAP requires of its responses. Not used for anything that must resist an attacker.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

namespace kova::update {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
 public:
  Md5();
  void Update(ByteView bytes);
  Md5Digest Finish();

 private:
  void Transform(const uint8_t* block);

  std::array<uint32_t, 4> state_;
  uint64_t length_ = 0;
  std::array<uint8_t, 64> block_{};
  size_t used_ = 0;
};

Md5Digest Md5Of(ByteView bytes);

}  // namespace kova::update
