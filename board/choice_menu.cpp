#include "board/choice_menu.h"

#include <cstddef>
#include <vector>

#include "platform/board/post_front_end.h"
#include "platform/protocol.h"

namespace kova::board {

Result<uint16_t> ShowChoiceMenu(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                std::span<const efi::StringId> entries) {
  auto* front_end = LocateProtocol<PostFrontEndProtocol>();
  if (front_end == nullptr || front_end->choice_menu == nullptr) return Status::kNotReady;
  if (entries.empty() || entries.size() > 0xFFFF) return Status::kInvalidParameter;
  std::vector<PostMenuItem> menu(entries.size(), PostMenuItem{});
  for (size_t i = 0; i < entries.size(); ++i) menu[i].string_id = entries[i];
  uint16_t chosen = 0;
  KOVA_TRY(front_end->choice_menu(package, title, help, menu.data(), static_cast<uint16_t>(menu.size()), &chosen));
  if (chosen >= entries.size()) return Status::kUnsupported;
  return chosen;
}

}  // namespace kova::board
