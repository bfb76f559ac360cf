#pragma once
// Two small display controls. CValueBar is a horizontal bar whose orange fill shows a value as a percentage of its
// full scale (the updater's progress, for one). CClockDisplay shows the real-time clock as date, time and weekday,
// refreshed every 100 ms, with a small button beside it; pressing either reports a commit, with which the setup
// opens its date and time page.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CValueBar final : public CControl {
 public:
  static constexpr uint32_t kFillColour = 0xFFF08040;
  static constexpr uint32_t kDefaultFullScale = 100;
  explicit CValueBar(CView* parent);

  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  // The value is the data's first u32; the bar fills value / full scale of its width, at most all of it.
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  void SetFullScale(uint32_t full_scale) { full_scale_ = full_scale; }
  uint32_t full_scale() const { return full_scale_; }
  CView* fill_view() const { return fill_.get(); }

 private:
  WeakRef<CView> fill_;
  uint32_t full_scale_ = kDefaultFullScale;
};

class CClockDisplay final : public CControl {
 public:
  explicit CClockDisplay(CView* parent);
  ~CClockDisplay() override;

  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnCallbackTimer(uint32_t handle) override;
  void Activate() override;
  void SetProperties(AttributeList list) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override;
  void UpdateAppearance() override;

  CTextElement* date_element() const { return date_.get(); }
  CTextElement* time_element() const { return time_.get(); }
  CTextElement* weekday_element() const { return weekday_.get(); }
  CPushButton* button() const { return button_.get(); }
  uint32_t timer_handle() const { return timer_; }
  // Refreshes the three texts from the firmware's clock.
  void Refresh();

 private:
  WeakRef<CPushButton> button_;
  WeakRef<CTextElement> date_, time_, weekday_;
  uint32_t timer_ = 0;
  uint64_t weekday_index_ = 0;
};

// The weekday's English name, 0 Sunday to 6 Saturday.
std::u16string_view WeekdayName(uint32_t day);

}  // namespace kova::toolkit
