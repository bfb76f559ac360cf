#pragma once
// Builds small setup-data blobs for tests, laid out as the build-time tool lays them out.

#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::test {

struct BlobControl {
  uint16_t question_id = 0;
  uint16_t control_type = 0;
  uint32_t flags = 0x01;
  uint16_t width = 1;
  uint16_t ordinal = 0;
  Bytes manufacturing{0};
  Bytes standard{0};
  std::vector<std::pair<uint16_t, Bytes>> defaults;
};

struct BlobPage {
  uint16_t form_id = 0;
  uint32_t flags = 0;
  std::vector<size_t> controls;  // positions in SetupBlob::controls; a control may appear on several pages
};

struct BlobVariable {
  std::u16string name;
  uint16_t size = 1;
  uint32_t flags = 0;
  uint32_t varstore_id = 0;
};

struct SetupBlob {
  efi::Guid own_form_set{0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};
  uint16_t title_bar_id = 0x55;
  uint16_t menu_bar_id = 0x66;
  std::vector<BlobPage> pages;
  std::vector<BlobControl> controls;
  std::vector<BlobVariable> variables;
  std::vector<uint32_t> package_sizes;
  std::vector<efi::Guid> condition_guids;
  // Special-control records beyond a plain GUID, listed after `condition_guids`.
  struct Condition {
    efi::Guid guid;
    std::u16string path_list;
    uint32_t flags = 0;
    uint32_t kind = 0;
  };
  std::vector<Condition> conditions;
  std::vector<efi::Guid> form_sets;

  Bytes Build() const;
};

// Offsets of the header's table pointers.
inline constexpr size_t kBlobPageListField = 44;
inline constexpr size_t kBlobControlBlobField = 48;

}  // namespace kova::test
