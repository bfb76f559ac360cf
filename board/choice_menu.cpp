#include "board/choice_menu.h"

#include <cstddef>
#include <vector>

#include "platform/protocol.h"

namespace kova::board {
namespace {

// The front end's interface up to the choice menu, its fourteenth operation.
struct PostFrontEnd {
  static constexpr efi::Guid kGuid = {0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
  void* operations[13];
  ChoiceMenuOperation choice_menu;
};
static_assert(offsetof(PostFrontEnd, choice_menu) == 13 * sizeof(void*));

}  // namespace

Result<uint16_t> ShowChoiceMenu(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                std::span<const efi::StringId> entries) {
  auto* front_end = LocateProtocol<PostFrontEnd>();
  if (front_end == nullptr || front_end->choice_menu == nullptr) return Status::kNotReady;
  if (entries.empty() || entries.size() > 0xFFFF) return Status::kInvalidParameter;
  std::vector<ChoiceEntry> menu(entries.size(), ChoiceEntry{});
  for (size_t i = 0; i < entries.size(); ++i) menu[i].string_id = entries[i];
  uint16_t chosen = 0;
  KOVA_TRY(front_end->choice_menu(package, title, help, menu.data(), static_cast<uint16_t>(menu.size()), &chosen));
  if (chosen >= entries.size()) return Status::kUnsupported;
  return chosen;
}

}  // namespace kova::board
