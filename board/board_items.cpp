#include "board/board_items.h"

#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr efi::Guid kBoardItemControlGuid = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr size_t kBootMenuItem = 1;
constexpr size_t kSetupPromptItem = 7;
constexpr size_t kSecondLogoItem = 9;
constexpr size_t kInternetUpdateItem = 24;

}  // namespace

std::array<uint8_t, kBoardItemControlSize> DefaultBoardItems() {
  std::array<uint8_t, kBoardItemControlSize> items{};
  items[kBootMenuItem] = 1;
  items[kSetupPromptItem] = 1;
  items[kSecondLogoItem] = 0;
  items[kInternetUpdateItem] = 1;
  return items;
}

Status InstallBoardItemControl() {
  if (const auto stored = ReadVariable(u"SIBoardItemControl", kBoardItemControlGuid);
      stored && stored->data.size() == kBoardItemControlSize) {
    return Status::kSuccess;
  }
  const auto items = DefaultBoardItems();
  return WriteVariable(u"SIBoardItemControl", kBoardItemControlGuid, kVariableNonVolatileAccess, items);
}

}  // namespace kova::board
