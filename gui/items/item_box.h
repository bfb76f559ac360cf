#pragma once
// The holder that the widget factory makes for the page, panel and list classes and for plain images: a control
// whose children sit in its own view. It shows its image, arranges a list's children in a row or a column, moves the
// key focus when a child asks for the next or previous item, forwards the page timer as the page tick, and reports
// keys that nothing below it took.

#include <cstdint>
#include <functional>

#include "toolkit/controls/control.h"

namespace kova::gui {

// The code with which a key that no widget consumed reaches the action callback; the data is its character.
inline constexpr auto kKeyNotConsumed = static_cast<toolkit::WidgetActionCode>(40);

class CItemBox : public toolkit::CControl {
 public:
  enum class Flow : uint8_t { kNone, kRow, kColumn };

  CItemBox(toolkit::CView* parent, Flow flow);

  void SetProperties(toolkit::AttributeList list) override;
  toolkit::CView* GetContentView() override { return GetView(); }
  bool HandleKey(EngineAction action) override;
  void OnNotify(uint32_t code) override;
  void OnTimer(uint32_t argument) override;

  // Places the visible children one after another (rows and columns only).
  void Arrange();
  void SetGap(int32_t gap) { gap_ = gap; }
  // A page's root box reports ESC as cancel and every other key that nothing below took.
  void SetReportsKeys(bool on) { reports_keys_ = on; }
  // A page's own rule for a navigation notice (the control_event codes) that reaches this box; true when it
  // handled it. The box's own move through the focus order runs otherwise.
  void SetNavigation(std::function<bool(uint32_t code)> navigation) { navigation_ = std::move(navigation); }

 private:
  // Moves a column inside its parent so that the focused row shows.
  void ScrollToFocus();
  bool HasOwnerAbove() const;

  Flow flow_;
  int32_t gap_ = 0;
  bool reports_keys_ = false;
  std::function<bool(uint32_t code)> navigation_;
};

}  // namespace kova::gui
