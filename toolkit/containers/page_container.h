#pragma once
// The root of a page: the front page, the dashboard, each Advanced Mode page, dialogs and popups. Child widgets are
// made directly in its view. It moves the key focus among them by its navigation mode (attribute 353), remembers
// which child holds the focus, hands unhandled keys and a periodic tick (attribute 354) to the setup through its
// action callback, and slides in from the right (or fades out) in 400 ms when the setup shows it.
//
// Navigation modes: 0 and 1 route all four arrows among the children (0 wraps around, 1 passes an exhausted move
// up); 3, 4, 5 pass down, up or both to the ancestors and wrap the rest; 6 keeps up, down and exhausted moves inside;
// 7 passes everything up; 2 and values above 7 route a row (left, right and a wrapping tab). On the page shown,
// Tab and Shift+Tab that nothing inside took step through the whole focus order.

#include <cstdint>

#include "toolkit/controls/control.h"
#include "toolkit/core/animation.h"

namespace kova::toolkit {

class CPageContainer : public CControl {
 public:
  static const ClassInfo kClass;
  static constexpr uint32_t kSlideMilliseconds = 400;
  explicit CPageContainer(CView* parent);
  ~CPageContainer() override;

  // A page, a Kova setup page or a popup.
  static bool IsPage(const CElement* element);

  // Unhandled keys reach the action callback as their engine action code (cast to WidgetActionCode), with a data
  // record whose number the handler sets to 1 when it took the key; the result is that flag.
  bool HandleKey(EngineAction action) override;
  void OnTimer(uint32_t argument) override;
  void OnCallbackTimer(uint32_t handle) override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return GetView(); }
  void OnAnimationFinish(uint32_t tag) override;
  void AnimateStep(uint32_t tag, double eased_progress) override;

  // Starts the slide from one page width right of the home position (the position at the first call) to home, or
  // with fade out set, fades the page out and hides it.
  void SyncScroll();
  void SetFadeOut(bool on) { fade_out_ = on; }
  bool fade_out() const { return fade_out_; }
  uint32_t navigation_mode() const { return navigation_mode_; }
  uint32_t timer_id() const { return timer_id_; }
  const CAnimation& slide() const { return slide_; }

 protected:
  static constexpr uint32_t kSlideTag = 1;
  void SendTick();
  // Walks the siblings before (or after) the focus child for a focusable control and focuses it; with wrap the
  // walk goes once around. True when a view took the focus.
  bool MoveAmongChildren(bool forward, bool wrap);
  // The focus-child bookkeeping of a descendant's focus gain; with mark the active path is updated too.
  void RecordFocusChild(bool mark);
  bool IsTopLevel() const;
  // Tab and Shift+Tab on the page shown: the action callback may take the key (its data number set to 1); else the
  // next (previous) control of the focus order takes the focus, from the last back to the first. True when moved.
  bool TabFocus(bool forward);

 private:
  void ReleaseTimer();

  CAnimation slide_;
  int32_t from_x_ = 0, from_y_ = 0, to_x_ = 0, to_y_ = 0;
  int32_t current_x_ = 0, current_y_ = 0;
  int32_t home_x_ = -1, home_y_ = -1;
  bool home_known_ = false;
  uint32_t navigation_mode_ = 1;
  uint32_t timer_id_ = 0;
  bool fade_out_ = false;
};

// A setup page under the Advanced Mode tab bar: it takes no key itself, hands left and right to the tab list among
// its children and reports every focus change inside it (kFocusMoved, with the focused control's action id) so that
// the help text can follow.
class CKovaSetupPageContainer final : public CPageContainer {
 public:
  static const ClassInfo kClass;
  explicit CKovaSetupPageContainer(CView* parent);
  bool HandleKey(EngineAction action) override;
  void OnNotify(uint32_t code) override;

 private:
  bool routing_tabs_ = false;
};

// Whether a page slide or fade runs; reloadable items wait for it. Also cleared while a selector's list is open.
bool GetPageAnimationIdle();
void SetPageAnimationIdle(bool idle);

}  // namespace kova::toolkit
