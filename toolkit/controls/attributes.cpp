/*
 * Turns attribute values into little-endian bytes and back, and holds the scale factors that
 * controls apply to layout values. The builders write a node at a chosen width, which Attribute
 * takes from AttributeWidth, and the readers work from the length a node really has. The scale
 * factors are one shared object that SetScaleFactors overwrites in place.
 */
#include "toolkit/controls/attributes.h"

#include <algorithm>
#include <cstring>

namespace kova::toolkit {

uint64_t AttributeNode::Number() const {
  uint64_t n = 0;
  const size_t count = std::min<size_t>(value.size(), 8);
  // Each byte is widened before the shift, since shifts of 32 and more would not fit an int. Bytes
  // 0x34, 0x12 give 0x1234.
  for (size_t i = 0; i < count; ++i) n |= static_cast<uint64_t>(value[i]) << (8 * i);
  return n;
}

int32_t AttributeNode::I32() const {
  // A narrow node is sign-extended from its own width.
  const size_t width = std::min<size_t>(value.size(), 4);
  // An empty node returns early because its shift would be 32, which is undefined. One byte 0xFF
  // shifts up by 24 and back down to -1.
  if (width == 0) return 0;
  const uint32_t raw = static_cast<uint32_t>(Number());
  const unsigned shift = static_cast<unsigned>(32 - 8 * width);
  return static_cast<int32_t>(raw << shift) >> shift;
}

bool AttributeNode::Flag() const {
  return std::any_of(value.begin(), value.end(), [](uint8_t b) { return b != 0; });
}

std::optional<efi::Guid> AttributeNode::AsGuid() const {
  if (value.size() < sizeof(efi::Guid)) return std::nullopt;
  return LoadUnaligned<efi::Guid>(value.data());
}

void AttributeNode::CopyInto(efi::Guid& guid) const {
  std::memcpy(&guid, value.data(), std::min(value.size(), sizeof(efi::Guid)));
}

size_t AttributeWidth(uint32_t id) {
  struct Range {
    uint32_t first, last;
    uint8_t width;
  };
  // Grouped by width, not sorted by id, with both ends inclusive; 350 lies in no range and gets 4.
  static constexpr Range kWidths[] = {
      {309, 309, 16}, {313, 313, 16}, {324, 324, 16}, {326, 327, 16}, {367, 368, 16}, {370, 371, 16}, {377, 381, 16},
      {501, 510, 16}, {514, 516, 16}, {519, 526, 16}, {529, 536, 16}, {539, 548, 16}, {559, 561, 16}, {565, 571, 16},
      {573, 581, 16}, {312, 312, 1},  {328, 332, 1},  {335, 335, 1},  {348, 349, 1},  {352, 355, 1},  {366, 366, 1},
      {388, 388, 1},  {390, 395, 1},  {398, 401, 1},  {405, 406, 1},  {408, 409, 1},  {356, 361, 8},  {387, 387, 8},
      {372, 373, 2},  {375, 376, 2},  {382, 386, 2},  {549, 558, 2},  {562, 564, 2},  {582, 597, 2},  {599, 605, 2},
  };
  for (const Range& r : kWidths) {
    if (id >= r.first && id <= r.last) return r.width;
  }
  return 4;
}

AttributeNode NumberAttribute(uint32_t id, uint64_t value, size_t width) {
  AttributeNode node{id, Bytes(width)};
  // Stops at 8 bytes, the size of the number. A smaller width drops the high bytes: 0x1234 at
  // width 1 stores 0x34.
  for (size_t i = 0; i < width && i < 8; ++i) node.value[i] = static_cast<uint8_t>(value >> (8 * i));
  return node;
}

AttributeNode Attribute(uint32_t id, uint64_t value) { return NumberAttribute(id, value, AttributeWidth(id)); }

AttributeNode GuidAttribute(uint32_t id, const efi::Guid& guid) {
  AttributeNode node{id, Bytes(sizeof(efi::Guid))};
  std::memcpy(node.value.data(), &guid, sizeof guid);
  return node;
}

ScaleFactors ScaleFactorsFor(uint32_t screen_width, uint32_t screen_height) {
  return {static_cast<float>(screen_width) / 1024.0f, static_cast<float>(screen_height) / 768.0f};
}

namespace {
ScaleFactors scale_factors;
}

const ScaleFactors& GetScaleFactors() { return scale_factors; }
// Sizes that a control has already computed are not scaled again.
void SetScaleFactors(const ScaleFactors& factors) { scale_factors = factors; }

}  // namespace kova::toolkit
