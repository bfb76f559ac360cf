#include "engine/text/menu_control.h"

#include <algorithm>

#include "common/wide_format.h"
#include "engine/hooks/hooks.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

bool IsTab(const PageRecord& page) {
  return page.parent_page_id == 0 && page.page_id != 0 && page.hii_handle != 0 &&
         page.hii_handle != kRemovedPageHandle && (page.flags & PageRecord::kNotATab) == 0;
}

}  // namespace

Status MenuControl::Init(const ControlRecord& record) {
  const Status status = EngineControl::Init(record);
  RebuildTabs(record.page_id);
  TakeHelpId(header_, false);
  focus_ = false;
  const ColorScheme colors = QueryTextColors();
  tab_foreground_ = colors[13];
  tab_background_ = colors[14];
  current_foreground_ = colors[3];
  current_background_ = colors[2];
  foreground_ = tab_foreground_;
  background_ = tab_background_;
  return status;
}

void MenuControl::RebuildTabs(uint16_t own_page) {
  sub_page_ = false;
  tabs_.clear();
  current_ = 0;
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr) return;
  const auto pages = tables->pages();
  tabs_.reserve(pages.size());
  for (const PageRecord& page : pages) {
    if (IsTab(page)) tabs_.push_back({page.hii_handle, page.page_id, page.title_string_id});
  }
  uint16_t top = own_page;
  for (size_t guard = 0; guard < pages.size() && top < pages.size() && pages[top].parent_page_id != 0; ++guard) {
    if (pages[top].parent_page_id == top) break;
    top = pages[top].parent_page_id;
    sub_page_ = true;
  }
  own_tab_ = 0;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].page_id == top) own_tab_ = static_cast<uint16_t>(i);
  }
  current_ = own_tab_;
}

Status MenuControl::SetSize(uint16_t width, uint16_t height) {
  const uint16_t inner = width > 2 ? width - 2 : 0;
  area_width_ = static_cast<uint8_t>(std::min<uint16_t>(inner, 0xFF));
  return EngineControl::SetSize(inner, height);
}

Status MenuControl::Draw() {
  current_ = own_tab_;
  TextScreen& screen = GetTextScreen();
  const uint8_t normal = static_cast<uint8_t>(tab_foreground_ | tab_background_);
  const uint8_t chosen = static_cast<uint8_t>(current_foreground_ | current_background_);
  screen.PutString(column_, row_, std::u16string(area_width_, u' '), normal);
  if (tabs_.empty()) return Status::kSuccess;
  const int area = area_width_;
  // Each tab's text and the group it falls into.
  std::vector<std::u16string> texts;
  std::vector<int> groups;
  int group = 0;
  int running = 0;
  for (const MenuTab& tab : tabs_) {
    std::u16string title = FetchText(tab.handle, tab.title_id);
    std::u16string text = Sprintf(u" %s ", title);
    if (DisplayWidth(text) > area - 2) text = CutWithEllipsis(text, area - 2, area - 5);
    const int width = DisplayWidth(text);
    if (running + width >= area - 2 && running > 0) {
      ++group;
      running = width + 2;
    } else {
      running += width;
    }
    texts.push_back(std::move(text));
    groups.push_back(group);
  }
  const int shown = groups[current_];
  int x = column_;
  if (!sub_page_) {
    if (shown > 0) {
      screen.PutString(x, row_, Sprintf(u"%c ", kLeftGroupArrow), normal);
      x += 2;
    }
    if (shown < groups.back()) {
      screen.PutString(screen.columns() - 1, row_, Sprintf(u"%c", kRightGroupArrow), normal);
    }
  }
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (sub_page_ ? i != current_ : groups[i] != shown) continue;
    screen.PutString(x, row_, texts[i], i == current_ ? chosen : normal);
    x += DisplayWidth(texts[i]);
    if (DisplayWidth(texts[i]) >= area) break;
  }
  screen.MarkDirty(row_, row_);
  return Status::kSuccess;
}

Status MenuControl::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  const SetupApp* app = GetSetupApp();
  if (app == nullptr || app->current_page() == nullptr) return Status::kUnsupported;
  if (IsModalPage(app->current_page_index())) return Status::kUnsupported;
  const EngineAction code = KeyToAction(action.key());
  if (code != EngineAction::kLeft && code != EngineAction::kRight) return Status::kUnsupported;
  action.Clear();
  if (sub_page_ || tabs_.empty()) return Status::kSuccess;
  // The bar of a page steps from that page's own tab, however it was left.
  current_ = own_tab_;
  const size_t count = tabs_.size();
  current_ =
      static_cast<uint16_t>(code == EngineAction::kLeft ? (current_ + count - 1) % count : (current_ + 1) % count);
  ControlNotice notice{.kind = NoticeKind::kMenuEntryChosen};
  ControlNotice& target = cookie() != nullptr ? *cookie() : notice;
  target.kind = NoticeKind::kMenuEntryChosen;
  target.page_index = tabs_[current_].page_id;
  Notify(&target);
  return Status::kSuccess;
}

}  // namespace kova::engine
