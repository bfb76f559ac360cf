#pragma once
// A few IFR opcodes as bytes, for tests that build small expressions and forms by hand.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/bytes.h"
#include "engine/expr/expression.h"

namespace kova::test::ifr {

using engine::ifr_expr::kEnd;

// An opcode: its number, whether it opens a scope, and the bytes after its header.
inline Bytes Op(uint8_t opcode, std::initializer_list<uint8_t> body = {}, bool scope = false) {
  Bytes out{opcode, static_cast<uint8_t>((2 + body.size()) | (scope ? 0x80 : 0))};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline Bytes Scoped(uint8_t opcode, std::initializer_list<uint8_t> body = {}) { return Op(opcode, body, true); }

inline uint8_t Lo(uint64_t v) { return static_cast<uint8_t>(v); }
inline uint8_t Hi(uint64_t v) { return static_cast<uint8_t>(v >> 8); }

inline Bytes End() { return Op(kEnd); }
inline Bytes U8(uint8_t v) { return Op(engine::ifr_expr::kUint8, {v}); }
inline Bytes U16(uint16_t v) { return Op(engine::ifr_expr::kUint16, {Lo(v), Hi(v)}); }
inline Bytes U32(uint32_t v) { return Op(engine::ifr_expr::kUint32, {Lo(v), Hi(v), Lo(v >> 16), Hi(v >> 16)}); }
inline Bytes U64(uint64_t v) {
  return Op(engine::ifr_expr::kUint64,
            {Lo(v), Hi(v), Lo(v >> 16), Hi(v >> 16), Lo(v >> 32), Hi(v >> 32), Lo(v >> 48), Hi(v >> 48)});
}
inline Bytes EqIdVal(uint16_t question, uint16_t value) {
  return Op(engine::ifr_expr::kEqIdVal, {Lo(question), Hi(question), Lo(value), Hi(value)});
}
inline Bytes QuestionRef1(uint16_t question) {
  return Op(engine::ifr_expr::kQuestionRef1, {Lo(question), Hi(question)});
}
inline Bytes StringRef1(uint16_t id) { return Op(engine::ifr_expr::kStringRef1, {Lo(id), Hi(id)}); }

// A question opcode with a full question header (id at +6, varstore offset at +10) and no further fields.
inline Bytes Question(uint8_t opcode, uint16_t id, bool scope = false) {
  return Op(opcode, {0, 0, 0, 0, Lo(id), Hi(id), 1, 0, 0, 0, 0}, scope);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace kova::test::ifr
