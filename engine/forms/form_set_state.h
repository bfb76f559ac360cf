#pragma once
// What the parser keeps while it walks one form set.

#include <vector>

#include "engine/forms/form_parser.h"
#include "engine/ifr/form_package.h"

namespace kova::engine {

// The lengths that tell which fields an opcode carries.
namespace ifr_length {
inline constexpr size_t kRefToValue = 13;  // a REF whose target is its value
inline constexpr size_t kRef = 15;         // the form id
inline constexpr size_t kRefToQuestion = 17;
inline constexpr size_t kRefToFormSet = 33;
inline constexpr size_t kRefToDevicePath = 35;
inline constexpr size_t kGuidExtended = 21;      // an extended opcode and its u16 value
inline constexpr size_t kFormSetWithClass = 39;  // the first class GUID
}  // namespace ifr_length

struct FormParser::FormSetState {
  HiiHandleValue handle = 0;
  const uint8_t* form_set = nullptr;
  efi::Guid guid{};
  uint16_t title = 0;
  uint16_t class_id = 0;
  uint16_t subclass = 0;
  // The first SUPPRESS_IF, GRAY_OUT_IF or DISABLE_IF open at form-set level: every control inside takes it.
  const uint8_t* condition = nullptr;
  std::vector<FormMapRow> form_map;
  std::vector<VarStoreMapNode> varstore_map;

  uint16_t FormMapPageOf(uint16_t form_id) const {
    for (const auto& row : form_map)
      if (row.form_id == form_id) return row.page;
    return 0;
  }
  uint16_t FormMapParentOf(uint16_t page_id) const {
    for (const auto& row : form_map)
      if (row.page == page_id) return row.parent;
    return 0;
  }
  // Whether the form set is this one, by its own GUID or one of its class GUIDs.
  bool Names(const efi::Guid& guid_or_class) const {
    if (guid == guid_or_class) return true;
    const size_t classes = OpLength(form_set) >= 23 ? form_set[22] & 3 : 0;
    for (size_t i = 0; i < classes; ++i) {
      if (23 + 16 * (i + 1) > OpLength(form_set)) break;
      if (LoadUnaligned<efi::Guid>(form_set + 23 + 16 * i) == guid_or_class) return true;
    }
    return false;
  }
};

}  // namespace kova::engine
