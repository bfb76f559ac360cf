/*
 * Turns the calls an element receives into lines of text, each beginning with the element's name.
 * Recorders given the same log add to it in the order of the calls, so a test can check the order
 * across several elements as well as within one. Optional callbacks let a test act in the middle
 * of an event.
 */
#pragma once
// An element that writes down what reaches it, for the input and lifetime tests.

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/element.h"
#include "toolkit/core/view.h"

namespace kova::toolkit::test {

using Log = std::vector<std::string>;

class Recorder : public CElement {
 public:
  // The log is borrowed, not owned: it has to outlive the recorder, since late calls such as a
  // blur still write to it.
  Recorder(CView* parent, std::string name, Log* log) : name_(std::move(name)), log_(log) {
    CView* view = CreateView(parent).get();
    view->SetInteractive(true);
    view->SetFocusable(true);
    view->SetEnabled(true);
  }

  void OnLButtonDown(const PointerEvent& e) override { Write("down", e); }
  void OnLButtonUp(const PointerEvent& e) override { Write("up", e); }
  void OnLButtonUpElsewhere(const PointerEvent& e) override { Write("elsewhere", e); }
  void OnClick(const PointerEvent& e) override {
    Write("click", e);
    // Runs after the entry is written, so whatever the callback causes is logged behind the click.
    if (on_click) on_click();
  }
  void OnPointerEnter(const PointerEvent& e) override { Write("enter", e); }
  void OnPointerLeave(const PointerEvent& e) override { Write("leave", e); }
  void OnCapturedMove(const PointerEvent& e) override { Write("drag", e); }
  bool HandleKey(EngineAction action) override {
    log_->push_back(name_ + " key" + std::to_string(static_cast<int>(action)));
    // A callback decides the result alone; takes_keys counts only while on_key is empty.
    if (on_key) return on_key(action);
    return takes_keys;
  }
  void OnSetFocus() override { log_->push_back(name_ + " focus"); }
  void OnKillFocus() override {
    log_->push_back(name_ + " blur");
    if (on_blur) on_blur();
  }
  void OnNotify(uint32_t code) override { log_->push_back(name_ + " notify" + std::to_string(code)); }
  // OnTimer(7) on an element named "a" adds "a timer7".
  void OnTimer(uint32_t argument) override { log_->push_back(name_ + " timer" + std::to_string(argument)); }
  void OnCallbackTimer(uint32_t) override { log_->push_back(name_ + " callback"); }

  bool takes_keys = false;
  std::function<void()> on_click;
  std::function<bool(EngineAction)> on_key;
  std::function<void()> on_blur;

 private:
  void Write(const char* what, const PointerEvent& e) {
    log_->push_back(name_ + " " + what + " " + std::to_string(e.x) + "," + std::to_string(e.y));
  }
  std::string name_;
  Log* log_;
};

}  // namespace kova::toolkit::test
