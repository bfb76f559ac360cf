#pragma once
// The menu bar of the text-mode page: one tab for each top-level page, left and right to switch between them.
// Tabs that do not fit are shown in groups with arrows at the ends; on a sub-page only its top-level tab is shown
// and the bar does not switch.

#include <cstdint>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

struct MenuTab {
  HiiHandleValue handle = 0;
  uint16_t page_id = 0;
  uint16_t title_id = 0;
};

class MenuControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override {
    focus_ = focus;
    return Status::kSuccess;
  }
  Status SetSize(uint16_t width, uint16_t height) override;
  Result<uint16_t> GetHeight(const FrameGeometry*) override { return uint16_t{1}; }
  void SetMenuWidth(uint8_t width) { area_width_ = width > 2 ? static_cast<uint8_t>(width - 2) : 0; }

  const std::vector<MenuTab>& tabs() const { return tabs_; }

 private:
  void RebuildTabs(uint16_t own_page);

  uint16_t current_ = 0;
  uint16_t own_tab_ = 0;
  bool sub_page_ = false;
  uint8_t area_width_ = 0;
  std::vector<MenuTab> tabs_;
  uint8_t tab_foreground_ = 0;
  uint8_t tab_background_ = 0;
  uint8_t current_foreground_ = 0;
  uint8_t current_background_ = 0;
};

inline constexpr char16_t kLeftGroupArrow = u'\u25C4';
inline constexpr char16_t kRightGroupArrow = u'\u25BA';

}  // namespace kova::engine
