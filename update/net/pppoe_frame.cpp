#include "update/net/pppoe_frame.h"

#include <algorithm>

namespace kova::update {
namespace {

constexpr uint8_t kVersionAndType = 0x11;

void PutBigEndian16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

std::optional<PppoeFrame> ParsePppoeFrame(ByteView bytes) {
  ByteReader reader(bytes);
  PppoeFrame frame;
  const auto destination = reader.ReadBytes(6);
  const auto source = reader.ReadBytes(6);
  const auto ether_type = reader.ReadBigEndian16();
  const auto version = reader.Read<uint8_t>();
  const auto code = reader.Read<uint8_t>();
  const auto session = reader.ReadBigEndian16();
  const auto length = reader.ReadBigEndian16();
  if (!destination || !source || !ether_type || !version || !code || !session || !length) return std::nullopt;
  if (*version != kVersionAndType) return std::nullopt;
  const auto payload = reader.ReadBytes(*length);
  if (!payload) return std::nullopt;
  std::copy(destination->begin(), destination->end(), frame.destination.begin());
  std::copy(source->begin(), source->end(), frame.source.begin());
  frame.ether_type = *ether_type;
  frame.code = *code;
  frame.session_id = *session;
  frame.payload = *payload;
  return frame;
}

PppoeFrameBuilder::PppoeFrameBuilder(const MacAddress& destination, const MacAddress& source, uint16_t ether_type,
                                     PppoeCode code, uint16_t session_id) {
  frame_.reserve(kPppoeHeaderSize + 64);
  frame_.insert(frame_.end(), destination.begin(), destination.end());
  frame_.insert(frame_.end(), source.begin(), source.end());
  PutBigEndian16(frame_, ether_type);
  frame_.push_back(kVersionAndType);
  frame_.push_back(static_cast<uint8_t>(code));
  PutBigEndian16(frame_, session_id);
  PutBigEndian16(frame_, 0);
}

bool PppoeFrameBuilder::AddTag(PppoeTag type, ByteView value) {
  const size_t used = frame_.size() - kPppoeHeaderSize;
  if (used + 4 + value.size() > kPppoeMaxTags) return false;
  PutBigEndian16(frame_, static_cast<uint16_t>(type));
  PutBigEndian16(frame_, static_cast<uint16_t>(value.size()));
  frame_.insert(frame_.end(), value.begin(), value.end());
  return true;
}

void PppoeFrameBuilder::AddPayload(ByteView bytes) { frame_.insert(frame_.end(), bytes.begin(), bytes.end()); }

Bytes PppoeFrameBuilder::Finish() {
  const size_t length = frame_.size() - kPppoeHeaderSize;
  frame_[18] = static_cast<uint8_t>(length >> 8);
  frame_[19] = static_cast<uint8_t>(length);
  return std::move(frame_);
}

}  // namespace kova::update
