#pragma once
// Style tables: the attribute lists that style a page's widgets, keyed by the style id of each node. A table reads
// like the screen it makes:
//
//   constexpr StyleRow kHelpLine[] = {At(50, 514), Width(777), TextColour(theme::kLabel), FontSize(kBodySize)};
//
// Values are designed for 1024 x 768; the list built for a node is scaled to the screen once, when it is built.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/efi/base.h"
#include "toolkit/controls/attributes.h"

namespace kova::gui {

// One attribute of a style: an id with a number, or with a GUID.
struct StyleRow {
  uint32_t id = 0;
  uint64_t value = 0;
  efi::Guid guid{};
  bool is_guid = false;
};

struct StyleList {
  uint32_t style_id = 0;
  std::span<const StyleRow> rows;
};
using StyleTable = std::span<const StyleList>;

// A list of rows made at run time (tables built from data, such as the tab bar's).
using StyleRows = std::vector<StyleRow>;

constexpr StyleRow Attr(uint32_t id, uint64_t value) { return {id, value, {}, false}; }
constexpr StyleRow GuidAttr(uint32_t id, const efi::Guid& guid) { return {id, 0, guid, true}; }
constexpr StyleRow X(int32_t x) { return Attr(toolkit::attr::kX, static_cast<uint32_t>(x)); }
constexpr StyleRow Y(int32_t y) { return Attr(toolkit::attr::kY, static_cast<uint32_t>(y)); }
constexpr StyleRow Width(int32_t w) { return Attr(toolkit::attr::kWidth, static_cast<uint32_t>(w)); }
constexpr StyleRow Height(int32_t h) { return Attr(toolkit::attr::kHeight, static_cast<uint32_t>(h)); }
constexpr StyleRow TextColour(uint32_t argb) { return Attr(toolkit::attr::kTextColour, argb); }
constexpr StyleRow FocusedTextColour(uint32_t argb) { return Attr(toolkit::attr::kFocusedTextColour, argb); }
constexpr StyleRow DisabledTextColour(uint32_t argb) { return Attr(toolkit::attr::kDisabledTextColour, argb); }
constexpr StyleRow OverTextColour(uint32_t argb) { return Attr(toolkit::attr::kOverTextColour, argb); }
constexpr StyleRow Background(uint32_t argb) { return Attr(toolkit::attr::kBackground, argb); }
constexpr StyleRow FontSize(uint32_t size) { return Attr(toolkit::attr::kFontSize, size); }
constexpr StyleRow TextAlign(uint8_t align) { return Attr(toolkit::attr::kTextAlign, align); }
constexpr StyleRow TextAlign2(uint8_t align) { return Attr(toolkit::attr::kTextAlign2, align); }
constexpr StyleRow Image(uint16_t id) { return Attr(toolkit::attr::kImageId, id); }
constexpr StyleRow Focusable(bool on) { return Attr(toolkit::attr::kFocusable, on ? 1 : 0); }
constexpr StyleRow Outline(int look, uint32_t argb) {
  return Attr(toolkit::attr::kOutlineColourFirst + static_cast<uint32_t>(look), argb);
}
constexpr StyleRow Fill(int look, uint32_t argb) {
  return Attr(toolkit::attr::kFillColourFirst + static_cast<uint32_t>(look), argb);
}
constexpr StyleRow Icon(uint16_t id) { return Attr(toolkit::attr::kIconIdFirst, id); }

// Rows of several looks in one list: a place, a text look, a control look.
template <size_t... N>
constexpr std::array<StyleRow, (N + ... + 0)> Join(const std::array<StyleRow, N>&... parts) {
  std::array<StyleRow, (N + ... + 0)> out{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// A node's place and size.
constexpr std::array<StyleRow, 4> Place(int32_t x, int32_t y, int32_t width, int32_t height) {
  return {X(x), Y(y), Width(width), Height(height)};
}

// The attribute node of one row at the width its id is carried at, scaled to the screen.
std::optional<toolkit::AttributeNode> BuildAttributeNode(const StyleRow& row, const toolkit::ScaleFactors& scale);
// The nodes of a list; rows whose id has no width are skipped.
std::vector<toolkit::AttributeNode> BuildAttributeList(std::span<const StyleRow> rows,
                                                       const toolkit::ScaleFactors& scale);
// The first list of the table for the style id.
const StyleList* FindStyle(StyleTable table, uint32_t style_id);

}  // namespace kova::gui
