#pragma once
// The engine's popups: framed boxes centred on the text screen, with a title on the top border (or above the box)
// and optional lines of text beneath it.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/text/engine_object.h"
#include "engine/text/text_screen.h"

namespace kova::engine {

class PopupBase : public EngineControl {
 public:
  // Popups take the focus without asking their question's conditions.
  Status SetFocus(bool focus) override {
    focus_ = focus;
    return Status::kSuccess;
  }
  // Centres the box and draws it with its frame, title and lines beneath.
  Status Draw() override;

  // A popup made up by its caller, without a question of its own.
  void SetMadeUpHeader(const ControlRecord& record) { set_header(record); }
  void SetTitle(std::optional<std::u16string> title) { title_ = std::move(title); }
  void SetBelowText(std::optional<std::u16string> text) { below_text_ = std::move(text); }
  void SetFrame(bool frame) { frame_ = frame; }
  const std::optional<std::u16string>& title() const { return title_; }

  // Where the last Draw placed the box.
  int left() const { return left_; }
  int top() const { return top_; }

 protected:
  // The title (or a line beneath the box) on a row, as the popup's question wants it drawn.
  void DrawPopupTitle(std::u16string_view text, int row);
  bool has_below_text() const { return below_text_.has_value(); }

  std::optional<std::u16string> title_;
  std::optional<std::u16string> below_text_;
  bool frame_ = false;
  int left_ = 0;
  int top_ = 0;
};

// The least margin that a popup keeps from the screen's sides.
inline constexpr int kPopupScreenMargin = 10;

}  // namespace kova::engine
