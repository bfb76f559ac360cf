/*
 * Hosts a window drawn by the firmware's overlay service inside the setup's own screen tree. The
 * service gets a substitute graphics output and a filtered pointer: what it draws lands in a pixel
 * buffer that a frame control shows, and it sees the pointer only over its own area.
 * Initialisation has to come first, and the functions that open the window run it themselves. One
 * shared state holds the service, the frame, the pixels and who opened the window, which decides
 * whether leaving an edit field or changing pages hides it.
 */
#include "gui/session/hosted_window.h"

#include <algorithm>
#include <vector>

#include "platform/board/overlay_window.h"
#include "platform/protocol.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/desktop.h"

namespace kova::gui {
namespace {

using toolkit::CView;

constexpr uint32_t kBorderColour = 0xFFF08040;
constexpr uint32_t kContentColour = 0xFFEFEFEF;
constexpr int32_t kBorder = 2;
// Height of the title strip until a window size has been read; from then on it follows the
// window's height.
constexpr int32_t kFirstTitleStrip = 15;
// The window's image, named for the image cache by the service it comes from.
constexpr efi::Guid kImageName = board::OverlayWindowProtocol::kGuid;

class CHostedWindowFrame;

// The service is given the addresses of `substitute` and `filtered`, so this state must stay at
// one address while the service uses them. ReleaseService resets it as a whole.
struct HostedState {
  board::OverlayWindowProtocol* service = nullptr;
  efi::GraphicsOutputProtocol* real_output = nullptr;
  efi::GraphicsOutputProtocol substitute{};
  efi::PointerServiceProtocol* real_pointer = nullptr;
  efi::PointerServiceProtocol filtered{};
  toolkit::WeakRef<CHostedWindowFrame> frame;
  // The window's picture, row by row without gaps; `width` and `height` describe this buffer and
  // change only together with it.
  std::vector<efi::BltPixel> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  // Who opened the window. HostedWindowDeactivate hides it only for `shown_by_edit`, so a window
  // that the user opened survives a change of focus.
  bool shown_by_user = false;
  bool shown_by_edit = false;
  // Stopped while a page that covers the screen's middle is shown; the next other page starts it again, shown by
  // whoever had shown it.
  bool suspended = false;
  // Kept apart from `shown_by_user`, which HostedWindowToggle clears when it hides the window.
  bool suspended_by_user = false;
};
HostedState& State() {
  static HostedState state;
  return state;
}

struct WindowRect {
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Asks the service every time, because the window can move or change size on its own. Empty
// without a service or when either call fails. The service reports top before left.
std::optional<WindowRect> ReadWindow() {
  board::OverlayWindowProtocol* service = State().service;
  if (service == nullptr) return std::nullopt;
  WindowRect rect;
  uint32_t top = 0, left = 0;
  if (IsError(service->get_position(0, &top, &left)) || IsError(service->get_size(&rect.width, &rect.height))) {
    return std::nullopt;
  }
  rect.left = static_cast<int32_t>(left);
  rect.top = static_cast<int32_t>(top);
  return rect;
}

class CHostedWindowFrame final : public toolkit::CControl {
 public:
  explicit CHostedWindowFrame(CView* parent) : CControl(parent) {
    CView* view = GetView();
    view->SetBgColour(kBorderColour);
    view->SetHasContent(true);
    content_ = CView::Create(view).get();
    content_->SetBgColour(kContentColour);
    content_->SetHasContent(true);
    content_->SetInteractive(false);
  }

  // Puts the frame around the window and shows the window's pixels (the service's own image with `capture`).
  void FitToWindow(bool capture) {
    HostedState& state = State();
    const auto window = ReadWindow();
    if (!window) return;
    // A fifth of the window's height: a window 150 high gets a strip of 30. A height of 0 keeps
    // the last strip.
    if (window->height != 0) title_ = static_cast<int32_t>(window->height / 5);
    // A frame that the user drags stays under the pointer; the window follows it when it is let go.
    if (!dragging_) {
      // The frame sits 4 pixels left of the window and a border plus the strip above it. A 300 by
      // 150 window at (100, 200) has a strip of 30, so the frame is at (96, 168), 308 wide and 186
      // high.
      Place(*GetView(), window->left - kBorder - 2, window->top - kBorder - title_,
            static_cast<int32_t>(window->width) + 2 * kBorder + 4,
            title_ + 2 * kBorder + static_cast<int32_t>(window->height) + 2);
    }
    // Relative to the frame: (4, 32) in the same example, which brings the content back to the
    // window's own (100, 200).
    if (CView* content = content_.get()) {
      Place(*content, kBorder + 2, kBorder + title_, static_cast<int32_t>(window->width),
            static_cast<int32_t>(window->height));
    }
    const size_t count = static_cast<size_t>(window->width) * window->height;
    // A new size discards the old picture, since its rows would no longer line up; the buffer
    // stays blank until the service draws or its image is copied.
    if (state.width != window->width || state.height != window->height) {
      state.pixels.assign(count, efi::BltPixel{});
      state.width = window->width;
      state.height = window->height;
    }
    // The copy call receives no size, so the buffer must already have the window's full size here.
    if (capture && state.service->copy_image != nullptr && count != 0) {
      (void)state.service->copy_image(state.pixels.data());
      for (efi::BltPixel& pixel : state.pixels) pixel.reserved = 0xFF;
    }
    ShowPixels();
  }

  // Hands the whole buffer to the content view under one fixed image name; called after each
  // change of the pixels.
  void ShowPixels() {
    HostedState& state = State();
    CView* content = content_.get();
    if (content == nullptr || state.pixels.empty()) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(state.pixels.data());
    content->SetImageFromBuffer(ByteView(bytes, state.pixels.size() * sizeof(efi::BltPixel)), kImageName);
    content->ShowImage(true);
    content->Invalidate();
  }

  bool dragging() const { return dragging_; }

  // Moves and sizes a view only where it differs: each change repaints.
  static void Place(CView& view, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (view.GetX() != x) view.SetX(x);
    if (view.GetY() != y) view.SetY(y);
    if (view.GetWidth() != width) view.SetWidth(width);
    if (view.GetHeight() != height) view.SetHeight(height);
  }

  void OnLButtonDown(const toolkit::PointerEvent& event) override {
    CControl::OnLButtonDown(event);
    button_down_ = true;
    // Only the border and the title strip move the frame; the window's own area belongs to the window.
    dragging_ = event.target == GetView();
    // Where in the frame it was grabbed. With the frame at (96, 168) and a press at (130, 180)
    // this is (34, 12); a move to (150, 200) then puts the frame at (116, 188).
    grab_x_ = event.x - GetView()->GetX();
    grab_y_ = event.y - GetView()->GetY();
  }

  void OnCapturedMove(const toolkit::PointerEvent& event) override {
    if (!dragging_) return;
    GetView()->SetX(event.x - grab_x_);
    GetView()->SetY(event.y - grab_y_);
    GetView()->Invalidate();
  }

  void OnLButtonUp(const toolkit::PointerEvent& event) override {
    CControl::OnLButtonUp(event);
    button_down_ = false;
    if (!dragging_) return;
    // Cleared before the service is told to move, so that FitToWindow may place the frame again
    // and the window may read the pointer.
    dragging_ = false;
    CView* view = GetView();
    const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
    const int32_t right = static_cast<int32_t>(desktop.screen_width()) - view->GetWidth();
    const int32_t bottom = static_cast<int32_t>(desktop.screen_height()) - view->GetHeight();
    // Keeps the whole frame on the screen: 308 wide on a screen of 1024, its x ends between 0 and
    // 716. A frame larger than the screen goes to 0, because the lower bound is applied last.
    view->SetX(std::max(0, std::min(view->GetX(), right)));
    view->SetY(std::max(0, std::min(view->GetY(), bottom)));
    view->Invalidate();
    // The reverse of the placement in FitToWindow: the offsets lead from the frame's corner back
    // to the window's, top first. The clamp above keeps both values from going negative before the
    // unsigned casts.
    if (board::OverlayWindowProtocol* service = State().service) {
      (void)service->move(0, static_cast<uint32_t>(view->GetY() + kBorder + title_),
                          static_cast<uint32_t>(view->GetX() + kBorder + 2));
    }
  }

 private:
  toolkit::WeakRef<CView> content_;
  int32_t title_ = kFirstTitleStrip;
  bool button_down_ = false;
  bool dragging_ = false;
  int32_t grab_x_ = 0;
  int32_t grab_y_ = 0;
};

// Null before the frame is built and after it is gone, so callers check it each time.
CHostedWindowFrame* Frame() { return State().frame.get(); }

// Reads the service's own flag instead of keeping a copy that could fall out of step with it.
bool Active() {
  const board::OverlayWindowProtocol* service = State().service;
  return service != nullptr && service->active != 0;
}

// The window reads the pointer only inside it, and never while its frame is dragged.
bool PointerInside(int32_t x, int32_t y) {
  const auto window = ReadWindow();
  if (!window || !Active()) return false;
  if (CHostedWindowFrame* frame = Frame(); frame != nullptr && frame->dragging()) return false;
  // The left and top edges do not count: a window at x 100 that is 300 wide takes x from 101 to
  // 399.
  return x > window->left && y > window->top && x < window->left + static_cast<int32_t>(window->width) &&
         y < window->top + static_cast<int32_t>(window->height);
}

Status EFIAPI FilteredPosition(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  HostedState& state = State();
  if (state.service == nullptr || state.real_pointer == nullptr) return Status::kSuccess;
  if (!Active()) return Status::kUnsupported;
  int32_t real_x = 0, real_y = 0;
  uint32_t real_buttons = 0;
  // The real service must get its own protocol pointer; the one passed in is the filtered copy.
  const Status status = state.real_pointer->get_position(state.real_pointer, &real_x, &real_y, &real_buttons);
  const bool inside = !IsError(status) && PointerInside(real_x, real_y);
  // Outside the window the position and buttons read as 0 with a not-ready status, so a click on a
  // page beside it does not reach the window.
  if (x != nullptr) *x = inside ? real_x : 0;
  if (y != nullptr) *y = inside ? real_y : 0;
  if (buttons != nullptr) *buttons = inside ? real_buttons : 0;
  return inside ? Status::kSuccess : Status::kNotReady;
}

Status EFIAPI FilteredState(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
  HostedState& state = State();
  if (state.real_pointer == nullptr) return Status::kNotReady;
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  const bool inside =
      !IsError(state.real_pointer->get_position(state.real_pointer, &x, &y, &buttons)) && PointerInside(x, y);
  // Outside, the real service's state call is not made at all, and the window is told that nothing
  // happened.
  if (!inside) {
    if (code != nullptr) *code = efi::PointerStateCode::kNone;
    return Status::kNotReady;
  }
  return state.real_pointer->get_state(state.real_pointer, code);
}

// The mode calls go to the real display with its own protocol pointer, since the caller passes the
// substitute.
Status EFIAPI ForwardQueryMode(efi::GraphicsOutputProtocol*, uint32_t mode, uint64_t* size,
                               efi::GraphicsOutputModeInformation** info) {
  efi::GraphicsOutputProtocol* real = State().real_output;
  return real != nullptr ? real->query_mode(real, mode, size, info) : Status::kNotFound;
}

Status EFIAPI ForwardSetMode(efi::GraphicsOutputProtocol*, uint32_t mode) {
  efi::GraphicsOutputProtocol* real = State().real_output;
  return real != nullptr ? real->set_mode(real, mode) : Status::kNotFound;
}

// Changes only the frame's view; whether the service is active is up to the callers.
void ShowFrame(bool on) {
  CHostedWindowFrame* frame = Frame();
  if (frame == nullptr || frame->GetView() == nullptr) return;
  frame->GetView()->SetVisible(on);
  if (on) frame->GetView()->BringToFront();
  frame->GetView()->InvalidateRegion();
}

// The frame stands among the pages: a page brought to the front would cover it.
void BringFrameForward() {
  CHostedWindowFrame* frame = Frame();
  CView* view = frame != nullptr ? frame->GetView() : nullptr;
  // A view without a next sibling is already in front, so nothing is repainted for it.
  if (view == nullptr || !view->IsVisible() || view->GetNextSibling() == nullptr) return;
  view->BringToFront();
  view->InvalidateRegion();
}

// Activates the service before FitToWindow reads position, size and image from it. Who opened the
// window is left for the caller to record.
void Start() {
  HostedState& state = State();
  if (Frame() == nullptr || state.service == nullptr) return;
  (void)state.service->activate();
  ShowFrame(true);
  Frame()->FitToWindow(true);
}

// The service is stopped and its output unregistered before the state that holds the substitute is
// cleared. Clearing also drops the pixels, the flags of who opened the window and a pending
// suspension.
void ReleaseService() {
  HostedState& state = State();
  if (board::OverlayWindowProtocol* service = state.service) {
    (void)service->deactivate();
    (void)service->stop();
    (void)service->register_output(nullptr, 0);
  }
  // The view must leave its parent while the state can still reach the frame.
  if (CHostedWindowFrame* frame = Frame(); frame != nullptr && frame->GetView() != nullptr) {
    if (CView* parent = frame->GetView()->GetParent()) parent->RemoveChild(frame->GetView());
  }
  state = HostedState{};
}

}  // namespace

// Can be called repeatedly: the service is connected once, and the frame is built again whenever
// it is gone. When no frame can be built the service is released too, so the next call starts from
// the beginning.
Status HostedWindowInit() {
  HostedState& state = State();
  if (state.service == nullptr) {
    auto* service = LocateProtocol<board::OverlayWindowProtocol>();
    if (service == nullptr) return Status::kNotFound;
    state.service = service;
    state.real_output = LocateProtocol<efi::GraphicsOutputProtocol>();
    state.substitute.query_mode = ForwardQueryMode;
    state.substitute.set_mode = ForwardSetMode;
    state.substitute.blt = HostedWindowBlt;
    // Shares the real display's mode data, so the service sees the actual resolution.
    state.substitute.mode = state.real_output != nullptr ? state.real_output->mode : nullptr;
    state.real_pointer = LocateProtocol<efi::PointerServiceProtocol>();
    if (state.real_pointer != nullptr) {
      // Copies the real pointer protocol and replaces just the two reading calls.
      state.filtered = *state.real_pointer;
      state.filtered.get_position = FilteredPosition;
      state.filtered.get_state = FilteredState;
    }
    (void)service->set_pointer(state.real_pointer != nullptr ? &state.filtered : nullptr);
    (void)service->register_output(&state.substitute, 1);
    (void)service->start();
  }
  if (Frame() == nullptr) {
    CView* parent = toolkit::GetDesktopElement().desktop_view();
    if (parent == nullptr) {
      ReleaseService();
      return Status::kNotFound;
    }
    const toolkit::Ref<CHostedWindowFrame> frame = toolkit::MakeRef<CHostedWindowFrame>(parent);
    if (!frame || frame->GetView() == nullptr) {
      ReleaseService();
      return Status::kNotFound;
    }
    state.frame = frame.get();
    // Hidden until Start or the service's first drawing shows it.
    frame->GetView()->SetVisible(false);
  }
  return Status::kSuccess;
}

// Acts for the user: opening sets `shown_by_user` and closing clears it. `shown_by_edit` stays as
// it was, which HostedWindowOnPageShown relies on.
Status HostedWindowToggle() {
  KOVA_TRY(HostedWindowInit());
  HostedState& state = State();
  if (Active()) {
    (void)state.service->deactivate();
    ShowFrame(false);
    state.shown_by_user = false;
  } else {
    Start();
    state.shown_by_user = true;
  }
  return Status::kSuccess;
}

void HostedWindowShowForEdit(uint8_t mode) {
  if (IsError(HostedWindowInit())) return;
  HostedState& state = State();
  (void)state.service->set_mode(static_cast<board::OverlayMode>(mode));
  // A window that the user opened stays when the field lets the focus go.
  if (state.shown_by_user) {
    BringFrameForward();
    state.shown_by_edit = false;
    return;
  }
  // Moving from one field to the next finds the window active and only changes its mode.
  if (!Active()) Start();
  state.shown_by_edit = true;
}

void HostedWindowDeactivate() {
  HostedState& state = State();
  if (state.service == nullptr) return;
  // Hides the window only if a field opened it; the mode is released in either case.
  if (state.shown_by_edit) {
    (void)state.service->deactivate();
    state.shown_by_edit = false;
    ShowFrame(false);
  }
  (void)state.service->set_mode(board::OverlayMode::kReleased);
}

// A second call finds the state empty and does nothing, so both EndSetupSession and the end of the
// graphical setup can call it.
void HostedWindowStop() {
  if (State().service != nullptr || Frame() != nullptr) ReleaseService();
}

// Besides answering, it switches the service's pointer: the filtered one inside the window, none
// outside.
bool HostedWindowHitTest(int32_t x, int32_t y) {
  HostedState& state = State();
  if (state.service == nullptr) return false;
  const bool inside = PointerInside(x, y);
  (void)state.service->set_pointer(inside && state.real_pointer != nullptr ? &state.filtered : nullptr);
  return inside;
}

// Both parts count, because the service can hide its frame by a draw call while it is still
// active.
bool HostedWindowShown() { return Active() && Frame() != nullptr && Frame()->GetView()->IsVisible(); }

bool HostedWindowInFront() { return HostedWindowShown() && Frame()->GetView()->GetNextSibling() == nullptr; }

// Only looks for the service; nothing is started or built.
bool HostedWindowAvailable() {
  return State().service != nullptr || LocateProtocol<board::OverlayWindowProtocol>() != nullptr;
}

// Called when a page is shown, with `covers` for one that takes the middle of the screen. The
// first such page suspends an open window, further ones change nothing, and the next other page
// ends the suspension.
void HostedWindowOnPageShown(bool covers) {
  HostedState& state = State();
  if (state.suspended) {
    if (covers) return;
    state.suspended = false;
    // A field of the covering page may have shown the window meanwhile. Otherwise it comes back for the user who
    // opened it, or for the field that still has it; one whose field let it go meanwhile stays away.
    if (Active()) {
      BringFrameForward();
    } else if (state.suspended_by_user || state.shown_by_edit) {
      (void)HostedWindowToggle();
      // The toggle has just marked the window as the user's; a window that came back for a field
      // must be the field's again, or leaving the field would not hide it.
      state.shown_by_user = state.suspended_by_user;
    }
    return;
  }
  if (!Active()) return;
  if (covers) {
    // Saved before the toggle clears it. A field's claim needs no copy: the toggle leaves it, and
    // HostedWindowDeactivate removes it if the field loses the focus meanwhile.
    state.suspended_by_user = state.shown_by_user;
    (void)HostedWindowToggle();
    state.suspended = true;
  } else {
    BringFrameForward();
  }
}

// The substitute output's drawing call. It copies between the caller's buffer and the window's
// pixels, in screen coordinates, and does not touch the real display.
Status EFIAPI HostedWindowBlt(efi::GraphicsOutputProtocol*, efi::BltPixel* buffer, efi::BltOperation operation,
                              uint64_t source_x, uint64_t source_y, uint64_t destination_x, uint64_t destination_y,
                              uint64_t width, uint64_t height, uint64_t delta) {
  HostedState& state = State();
  CHostedWindowFrame* frame = Frame();
  const auto window = ReadWindow();
  if (frame == nullptr || frame->GetView() == nullptr || !window) return Status::kNotFound;
  // Fills and copies within the screen are accepted but draw nothing.
  if (operation != efi::BltOperation::kVideoToBltBuffer && operation != efi::BltOperation::kBufferToVideo) {
    return Status::kSuccess;
  }
  // Drawing without a buffer is the request to hide the frame; reading without one is an error.
  if (buffer == nullptr) {
    if (operation == efi::BltOperation::kBufferToVideo) ShowFrame(false);
    return operation == efi::BltOperation::kBufferToVideo ? Status::kSuccess : Status::kInvalidParameter;
  }
  // The pixel index below uses the stored width, so the buffer must match the window's present
  // size first.
  if (state.width != window->width || state.height != window->height) frame->FitToWindow(false);
  // The caller's buffer rows are `delta` bytes apart (or exactly `width` pixels).
  const uint64_t stride = delta != 0 ? delta / sizeof(efi::BltPixel) : width;
  // A pixel is 4 bytes, so a `delta` of 1280 means rows of 320 pixels: a width of 300 fits, and
  // 400 is refused because rows would overlap.
  if (stride < width) return Status::kInvalidParameter;
  const bool to_window = operation == efi::BltOperation::kBufferToVideo;
  // Screen coordinates of the rectangle, and where it starts in the caller's buffer.
  const int64_t screen_x = static_cast<int64_t>(to_window ? destination_x : source_x);
  const int64_t screen_y = static_cast<int64_t>(to_window ? destination_y : source_y);
  const uint64_t buffer_x = to_window ? source_x : destination_x;
  const uint64_t buffer_y = to_window ? source_y : destination_y;
  for (uint64_t row = 0; row < height; ++row) {
    // Signed, so that parts above or left of the window come out negative and are skipped. With
    // the window's left at 100 and a rectangle from x 90, columns 0 to 9 are dropped and column 10
    // lands on the window's first pixel.
    const int64_t window_y = screen_y + static_cast<int64_t>(row) - window->top;
    if (window_y < 0 || window_y >= static_cast<int64_t>(state.height)) continue;
    for (uint64_t column = 0; column < width; ++column) {
      const int64_t window_x = screen_x + static_cast<int64_t>(column) - window->left;
      if (window_x < 0 || window_x >= static_cast<int64_t>(state.width)) continue;
      efi::BltPixel& in_window =
          state.pixels[static_cast<size_t>(window_y) * state.width + static_cast<size_t>(window_x)];
      // Counts from the unclipped row and column, so skipped pixels keep their place in the
      // caller's buffer.
      efi::BltPixel& in_buffer = buffer[(buffer_y + row) * stride + buffer_x + column];
      if (to_window) {
        // A graphics output's pixels have no alpha: the window's are opaque.
        in_window = in_buffer;
        in_window.reserved = 0xFF;
      } else {
        in_buffer = in_window;
      }
    }
  }
  if (to_window) {
    // Drawing brings back a frame that was hidden, for instance by an earlier call without a
    // buffer.
    if (!frame->GetView()->IsVisible()) ShowFrame(true);
    // The window may have moved itself since it last drew: the frame follows it.
    frame->FitToWindow(false);
  }
  return Status::kSuccess;
}

// The pointer leads into the live buffer and holds only until the window changes size or is
// released; null while there are no pixels.
const efi::BltPixel* HostedWindowPixels(uint32_t& width, uint32_t& height) {
  width = State().width;
  height = State().height;
  return State().pixels.empty() ? nullptr : State().pixels.data();
}

// The frame's bounds, border and title strip included, even while it is hidden.
std::optional<HostedFrameBounds> HostedWindowFrameBounds() {
  CHostedWindowFrame* frame = Frame();
  if (frame == nullptr || frame->GetView() == nullptr) return std::nullopt;
  const CView& view = *frame->GetView();
  return HostedFrameBounds{view.GetX(), view.GetY(), view.GetWidth(), view.GetHeight()};
}

}  // namespace kova::gui
