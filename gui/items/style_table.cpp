#include "gui/items/style_table.h"

#include <cstring>

namespace kova::gui {
namespace {

struct IdRange {
  uint32_t first, last;
};

// The ids that style lists carry at four bytes; every other carried id has its width in the toolkit's table.
constexpr IdRange kFourByteIds[] = {{301, 306}, {310, 310}, {314, 317}, {322, 323}, {333, 334},  {336, 347},
                                    {350, 351}, {362, 365}, {389, 389}, {397, 397}, {402, 404},  {407, 407},
                                    {512, 513}, {517, 518}, {527, 528}, {537, 538}, {1000, 1024}};

bool InRanges(uint32_t id, std::span<const IdRange> ranges) {
  for (const IdRange& r : ranges) {
    if (id >= r.first && id <= r.last) return true;
  }
  return false;
}

// Whether the id is carried at all: four-byte ids by the list above, the others by the toolkit's width table (which
// answers 4 for an id it does not know).
bool IsCarried(uint32_t id) { return InRanges(id, kFourByteIds) || toolkit::AttributeWidth(id) != 4; }

enum class Scaling { kNone, kSignedX, kSignedY, kUnsignedX, kUnsignedY };

Scaling ScalingOf(uint32_t id) {
  static constexpr IdRange kSignedX[] = {{301, 301}, {322, 322}, {333, 334}};
  static constexpr IdRange kSignedY[] = {{302, 302}, {323, 323}};
  static constexpr IdRange kUnsignedX[] = {{303, 303}, {350, 351}, {362, 365}, {402, 404},
                                           {513, 513}, {527, 527}, {537, 537}};
  static constexpr IdRange kUnsignedY[] = {{304, 304}, {310, 310}, {512, 512}, {528, 528}, {538, 538}};
  if (InRanges(id, kSignedX)) return Scaling::kSignedX;
  if (InRanges(id, kSignedY)) return Scaling::kSignedY;
  if (InRanges(id, kUnsignedX)) return Scaling::kUnsignedX;
  if (InRanges(id, kUnsignedY)) return Scaling::kUnsignedY;
  return Scaling::kNone;
}

uint64_t Scaled(uint64_t value, Scaling scaling, const toolkit::ScaleFactors& scale) {
  const auto as_signed = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  const auto as_unsigned = static_cast<float>(static_cast<uint32_t>(value));
  switch (scaling) {
    case Scaling::kSignedX:
      return static_cast<uint32_t>(static_cast<int32_t>(as_signed * scale.horizontal));
    case Scaling::kSignedY:
      return static_cast<uint32_t>(static_cast<int32_t>(as_signed * scale.vertical));
    case Scaling::kUnsignedX:
      return static_cast<uint32_t>(as_unsigned * scale.horizontal);
    case Scaling::kUnsignedY:
      return static_cast<uint32_t>(as_unsigned * scale.vertical);
    case Scaling::kNone:
      break;
  }
  return value;
}

}  // namespace

std::optional<toolkit::AttributeNode> BuildAttributeNode(const StyleRow& row, const toolkit::ScaleFactors& scale) {
  if (row.id == 0 || !IsCarried(row.id)) return std::nullopt;
  const size_t width = InRanges(row.id, kFourByteIds) ? 4 : toolkit::AttributeWidth(row.id);
  if (row.is_guid || width == 16) {
    toolkit::AttributeNode node{row.id, Bytes(width)};
    if (row.is_guid) {
      std::memcpy(node.value.data(), &row.guid, std::min(width, sizeof row.guid));
    } else {
      for (size_t i = 0; i < 8; ++i) node.value[i] = static_cast<uint8_t>(row.value >> (8 * i));
    }
    return node;
  }
  return toolkit::NumberAttribute(row.id, Scaled(row.value, ScalingOf(row.id), scale), width);
}

std::vector<toolkit::AttributeNode> BuildAttributeList(std::span<const StyleRow> rows,
                                                       const toolkit::ScaleFactors& scale) {
  std::vector<toolkit::AttributeNode> list;
  list.reserve(rows.size());
  for (const StyleRow& row : rows) {
    if (auto node = BuildAttributeNode(row, scale)) list.push_back(std::move(*node));
  }
  return list;
}

const StyleList* FindStyle(StyleTable table, uint32_t style_id) {
  for (const StyleList& list : table) {
    if (list.style_id == style_id) return &list;
  }
  return nullptr;
}

}  // namespace kova::gui
