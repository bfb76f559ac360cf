/*
 * Builds two fixed screens that show the toolkit's controls in their different states, with sample
 * data that does not vary between runs except for a clock. The builder creates each control
 * through one helper, which applies an attribute list and records both list and control in the
 * gallery; the sections then add data, focus or hover, and place things by absolute coordinates.
 * The two entry points set the desktop background, run their sections and flush the update queue
 * before returning the gallery. The desktop has to exist before either is called.
 */
#include "tests/toolkit/gallery.h"

#include <cstring>

#include "toolkit/containers/drag_container.h"
#include "toolkit/containers/horizontal_list.h"
#include "toolkit/containers/linear_container.h"
#include "toolkit/containers/page_container.h"
#include "toolkit/containers/popup_container.h"
#include "toolkit/containers/tree_node_container.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/date_time_popup.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/gauge.h"
#include "toolkit/controls/icon_text_button.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/controls/separator_line.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/controls/value_bar.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/event_functor.h"

namespace kova::toolkit {

// Builds the shared look of a bordered field. The outline and fill colours have one attribute for
// each look, numbered from a first id, so the look constant is added to that id. Keyboard focus
// shows in the accent-coloured text and outline, and the pointer in the hover fill, so a control
// with both can be told from one with either.
std::vector<AttributeNode> FieldLook(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t font_size) {
  return {Attribute(attr::kX, static_cast<uint32_t>(x)),
          Attribute(attr::kY, static_cast<uint32_t>(y)),
          Attribute(attr::kWidth, static_cast<uint32_t>(width)),
          Attribute(attr::kHeight, static_cast<uint32_t>(height)),
          Attribute(attr::kTextColour, kValue),
          Attribute(attr::kFocusedTextColour, kAccent),
          Attribute(attr::kOverTextColour, kValue),
          Attribute(attr::kOverFocusedTextColour, kAccent),
          Attribute(attr::kDisabledTextColour, kDisabledText),
          Attribute(attr::kDrawFill, 1),
          Attribute(attr::kDrawBorder, 1),
          Attribute(attr::kOutlineColourFirst + kLookNormal, kEdge),
          Attribute(attr::kOutlineColourFirst + kLookFocused, kAccent),
          Attribute(attr::kOutlineColourFirst + kLookDisabled, kDisabledFill),
          Attribute(attr::kOutlineColourFirst + kLookOver, kValue),
          Attribute(attr::kOutlineColourFirst + kLookOverFocused, kAccent),
          Attribute(attr::kFillColourFirst + kLookNormal, kFieldFill),
          Attribute(attr::kFillColourFirst + kLookFocused, kFieldFill),
          Attribute(attr::kFillColourFirst + kLookDisabled, kDisabledFill),
          Attribute(attr::kFillColourFirst + kLookOver, kHoverFill),
          Attribute(attr::kFillColourFirst + kLookOverFocused, kHoverFill),
          Attribute(attr::kFontSize, font_size)};
}

namespace {

// The distance from one row to the next. With the default field height of 32 it leaves a gap of 8.
constexpr int32_t kRow = 40;

std::vector<AttributeNode> Field(int32_t x, int32_t y, int32_t width, int32_t height = 32) {
  return FieldLook(x, y, width, height, 16);
}

// The states that the gallery shows. They are not the toolkit's own: focus and pointer have no
// value in the ControlState set here, so Apply turns them into event calls.
enum class State { kNormal, kFocused, kOver, kDisabled };
constexpr State kStates[] = {State::kNormal, State::kFocused, State::kOver, State::kDisabled};

// A diagonal gradient from the accent to the band, as raw pixels of the given size.
Bytes Gradient(int32_t width, int32_t height, uint32_t from, uint32_t to) {
  Bytes pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // t runs from 0 in the top left corner to 255 in the bottom right. For 6 x 72 the divisor is
      // 6 + 72 - 2 = 76, so pixel (0, 38) gets 38 * 255 / 76 = 127, about halfway. The max keeps a
      // 1 x 1 image from dividing by zero.
      const int32_t t = (x + y) * 255 / std::max(1, width + height - 2);
      // Alpha starts opaque and the loop fills only the three colour bytes, so the alpha of the
      // two given colours has no effect.
      uint32_t argb = 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF), b = static_cast<int32_t>((to >> shift) & 0xFF);
        // The difference is signed because a channel may fall from one colour to the other. With t
        // at most 255 the result stays between a and b and cannot spill into the next channel.
        argb |= static_cast<uint32_t>(a + (b - a) * t / 255) << shift;
      }
      // The buffer is made of bytes, so the 32-bit pixel is copied in rather than written through
      // a cast pointer.
      std::memcpy(pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4,
                  &argb, 4);
    }
  }
  return pixels;
}

class Builder {
 public:
  // The desktop view is fetched once here, so the desktop must already be built and must not be
  // rebuilt while the builder is in use. The gallery is held by reference and has to outlive the
  // builder.
  explicit Builder(Gallery& gallery) : g_(gallery), desktop_(GetDesktopElement().desktop_view()) {}

  template <typename T>
  T& Add(CView* parent, std::vector<AttributeNode> list) {
    // The list is moved into the gallery first and applied from there, so the nodes given to the
    // control do not end with this call. Callers go on using the returned reference after the
    // local Ref is gone, so the control must stay held through the gallery.
    Ref<T> control = MakeRef<T>(parent);
    g_.lists.push_back(std::move(list));
    control->SetProperties(g_.lists.back());
    g_.elements.emplace_back(control.get());
    return *control;
  }

  // Labels go straight on the desktop, whatever they appear to belong to, so x and y are screen
  // positions. As elsewhere in the builder, the value kind is set before the data that is to be
  // read as that kind.
  void Label(int32_t x, int32_t y, const char16_t* text, uint32_t colour = kLabel, int32_t width = 300) {
    auto& label = Add<CTextLabel>(
        desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x)), Attribute(attr::kY, static_cast<uint32_t>(y)),
                   Attribute(attr::kWidth, static_cast<uint32_t>(width)), Attribute(attr::kHeight, 24),
                   Attribute(attr::kTextColour, colour), Attribute(attr::kFontSize, 15)});
    label.SetValueKind(WidgetValueKind::kText);
    label.SetData(TextValue(text));
    label.SetState(ControlState::kNormal);
  }

  // Focus and hover are produced by calling the control's own handlers directly. That lets many
  // controls look focused on one screen, which real focus would not allow. The base state is set
  // first and the appearance is updated last, so that it reflects both. A disabled control gets
  // neither event.
  static void Apply(CControl& control, State state) {
    control.SetFocusable(true);
    control.SetState(state == State::kDisabled ? ControlState::kDisabled : ControlState::kNormal);
    if (state == State::kFocused) control.OnSetFocus();
    if (state == State::kOver) control.OnPointerEnter({});
    control.UpdateAppearance();
  }

  // y runs down the column and each block moves it on, so a change of height shifts what follows.
  // The four state rows start at 40, the password field lands at 200, the check boxes at 240 and
  // the icon-text buttons at 358.
  void Column1() {
    Label(20, 12, u"Buttons, boxes and check boxes");
    int32_t y = 40;
    for (const State state : kStates) {
      auto& button = Add<CPushButton>(desktop_, Field(20, y, 140));
      const std::vector<AttributeNode> centred = {Attribute(attr::kTextAlign, 1), Attribute(attr::kTextAlign2, 1)};
      button.SetProperties(centred);
      g_.lists.push_back(centred);
      button.SetText(u"Save & Exit");
      Apply(button, state);
      std::vector<AttributeNode> field = Field(170, y, 150);
      field.push_back(Attribute(attr::kTextX, 10));
      auto& box = Add<CEditBox>(desktop_, std::move(field));
      box.SetValueRecord(NumericRange{5, 100, 10, NumberDisplay::kUnsignedDecimal});
      box.SetValueKind(WidgetValueKind::kU8);
      // The kind is kU8, so the value is a single byte.
      box.SetData(Bytes{45});
      Apply(box, state);
      y += kRow;
    }
    std::vector<AttributeNode> field = Field(170, y, 150);
    field.push_back(Attribute(attr::kTextX, 10));
    auto& password = Add<CEditBox>(desktop_, std::move(field));
    password.SetValueRecord(TextLengthRange{0, 20});
    password.SetValueKind(WidgetValueKind::kPassword);
    password.SetData(TextValue(u"secret"));
    Apply(password, State::kNormal);
    y += kRow;
    for (const State state : kStates) {
      // The four states fill a 2 x 2 block: normal and focused in the upper row, over and disabled
      // in the lower. With y at 240, the normal box is at (20, 240), the focused one at (170, 240)
      // and the disabled one at (170, 280).
      auto& check =
          Add<CCheckBox>(desktop_, Field(20 + (state == State::kNormal || state == State::kOver ? 0 : 150),
                                         y + (state == State::kNormal || state == State::kFocused ? 0 : kRow), 140));
      check.SetValueKind(WidgetValueKind::kBoolean);
      // The focused and hovered boxes are ticked and the other two are not, so both marks are on
      // show.
      check.SetData(Bytes{static_cast<uint8_t>(state == State::kFocused || state == State::kOver ? 1 : 0)});
      Apply(check, state);
    }
    // The check boxes took two rows without moving y in their loop, so both are added here, with a
    // small gap.
    y += 2 * kRow + 10;
    Label(20, y, u"Icon-text buttons");
    y += 28;
    for (const State state : kStates) {
      auto& button = Add<CIconTextButton>(
          desktop_,
          {Attribute(attr::kX, 20), Attribute(attr::kY, static_cast<uint32_t>(y)), Attribute(attr::kWidth, 300),
           Attribute(attr::kHeight, 30), Attribute(attr::kTextColour, kLabel),
           Attribute(attr::kFocusedTextColour, kBand), Attribute(attr::kOverTextColour, kValue),
           Attribute(attr::kOverFocusedTextColour, kBand), Attribute(attr::kDisabledTextColour, kDisabledText),
           Attribute(attr::kBackground, kFieldFill), Attribute(attr::kFocusedBackground, kAccent),
           Attribute(attr::kOverBackground, kHoverFill), Attribute(attr::kOverFocusedBackground, kAccent),
           Attribute(attr::kDisabledBackground, kDisabledFill), Attribute(attr::kFontSize, 16), Attribute(333, 10),
           Attribute(328, 1)});
      button.SetValueKind(WidgetValueKind::kText);
      button.SetData(TextValue(u"Boot priority"));
      Apply(button, state);
      y += 36;
    }
    y += 10;
    Label(20, y, u"Value bar, separator, graph");
    y += 28;
    auto& bar = Add<CValueBar>(desktop_, {Attribute(attr::kX, 20), Attribute(attr::kY, static_cast<uint32_t>(y)),
                                          Attribute(attr::kWidth, 300), Attribute(attr::kHeight, 14)});
    // A value bar takes its value as the raw bytes of a 32-bit number, so the variable's type is
    // part of what is passed.
    const uint32_t percent = 37;
    bar.SetData(ByteView(reinterpret_cast<const uint8_t*>(&percent), sizeof(percent)));
    y += 24;
    Add<CSeparatorLine>(
        desktop_, {Attribute(attr::kX, 20), Attribute(attr::kY, static_cast<uint32_t>(y)), Attribute(attr::kWidth, 300),
                   Attribute(attr::kHeight, 10), Attribute(attr::kTextColour, kAccent)});
    y += 16;
    auto& graph = Add<CHistoryGraph>(
        desktop_, {Attribute(attr::kX, 20), Attribute(attr::kY, static_cast<uint32_t>(y)), Attribute(attr::kWidth, 300),
                   Attribute(attr::kHeight, 60), NumberAttribute(387, 0x00FF000000000000ull, 16)});
    // Attribute 387 was already in the first list. This second list is applied later, so its full
    // scale of 100 is the one given last.
    AttributeNode options{387, Bytes(16, 0)};
    options.value[6] = 100;  // full scale
    g_.lists.push_back({Attribute(attr::kWidth, 300), options});
    graph.SetProperties(g_.lists.back());
    // The samples look irregular but come from a formula, so the curve is the same on each run.
    // Sample 1 is 50 + 37 - 1 = 86. The values stay between 38 and 90, inside the full scale of
    // 100, and 300 of them match the graph's width of 300.
    for (int i = 0; i < 300; ++i) graph.AddSample(static_cast<uint16_t>(50 + (i * 37 % 41) - (i % 13)));
  }

  void Column2() {
    const int32_t x = 350;
    Label(x, 12, u"Selectors and lists");
    auto& closed = Selector(x, 40, 1);
    Apply(closed, State::kNormal);
    auto& open = Selector(x, 80, 2);
    Apply(open, State::kFocused);
    // The second selector is opened after it has its value and its focus, so the screen shows one
    // selector closed and one with its list down.
    open.Open();
    // The list box on its own, with a row that has the focus.
    auto& list =
        Add<CListBox>(desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x)), Attribute(attr::kY, 330),
                                 Attribute(attr::kWidth, 300), Attribute(attr::kHeight, 140),
                                 Attribute(attr::kListTextColour, kValue), Attribute(attr::kListBackground, kFieldFill),
                                 Attribute(attr::kListFocusedTextColour, kBand),
                                 Attribute(attr::kListFocusedBackground, kAccent), Attribute(attr::kFontSize, 16)});
    list.SetValueRecord(Options());
    list.SetValueKind(WidgetValueKind::kOption);
    // Option data is two bytes with the number in the first, the same form that Selector passes
    // on.
    list.SetData(Bytes{3, 0});
    list.SetFocusable(true);
    list.SetState(ControlState::kNormal);

    Label(x, 490, u"Gauge (rotated needle) and images");
    auto& gauge = Add<CGaugeControl>(desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x)), Attribute(attr::kY, 520),
                                                Attribute(attr::kWidth, 200), Attribute(attr::kHeight, 200),
                                                NumberAttribute(517, 0, 4), NumberAttribute(518, 270, 4)});
    // The gauge takes a 16-bit value, two raw bytes where the value bar takes four.
    const uint16_t value = 600;
    gauge.SetData(ByteView(reinterpret_cast<const uint8_t*>(&value), sizeof(value)));
    // A needle as a gradient bar from the centre up.
    CView* needle = gauge.needle_view();
    needle->SetBounds(0, 0, 200, 200);
    CView* bar = CView::Create(needle).get();
    // The bar is centred on the needle view, as 97 + 6 / 2 = 100, and its foot is at 28 + 72 =
    // 100. It therefore ends at the middle of the 200 x 200 view, where a turning needle has its
    // hub.
    bar->SetBounds(97, 28, 6, 72);
    // No size goes with the pixels, so the gradient is made in the size of the bar's bounds, which
    // are set first. The GUID names the image in the cache, where a new buffer replaces what its
    // name held. The four gradients of this screen therefore need four different GUIDs.
    bar->SetImageFromBuffer(Gradient(6, 72, kAccent, 0xFFD06515), {0x6A11, 1, 1, {1}});
    bar->ShowImage(true);
    gauge.GetView()->SetBgColour(0xFF222324);

    auto& image =
        Add<CImageControl>(desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x + 220)), Attribute(attr::kY, 530),
                                      Attribute(attr::kWidth, 80), Attribute(attr::kHeight, 80)});
    image.image_layer()->SetImageFromBuffer(Gradient(80, 80, kAccent, kBand), {0x6A11, 1, 2, {2}});
    image.image_layer()->ShowImage(true);
    Apply(image, State::kOver);
    auto& labelled = Add<CLabeledImage>(
        desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x + 220)), Attribute(attr::kY, 630),
                   Attribute(attr::kWidth, 80), Attribute(attr::kHeight, 80), Attribute(attr::kFontSize, 14)});
    labelled.image_layer()->SetImageFromBuffer(Gradient(80, 80, 0xFF3A6EA5, kBand), {0x6A11, 1, 3, {3}});
    labelled.image_layer()->ShowImage(true);
    labelled.SetData(TextValue(u"CPU"));
    Apply(labelled, State::kNormal);
  }

  COptionSelector& Selector(int32_t x, int32_t y, uint8_t chosen) {
    // The plain field look is extended with the attributes for the list and the button, so a
    // selector matches the other fields until it is opened.
    std::vector<AttributeNode> list = Field(x, y, 300);
    for (const AttributeNode& node :
         {Attribute(attr::kListTextColour, kValue), Attribute(attr::kListBackground, kFieldFill),
          Attribute(attr::kListFocusedTextColour, kBand), Attribute(attr::kListFocusedBackground, kAccent),
          Attribute(attr::kSelectorButtonWidth, 28), Attribute(attr::kButtonHeight, 24), Attribute(attr::kTextAlign, 0),
          Attribute(attr::kTextX, 10), Attribute(attr::kTextAlign2, 1)}) {
      list.push_back(node);
    }
    auto& selector = Add<COptionSelector>(desktop_, std::move(list));
    selector.SetValueRecord(Options());
    selector.SetValueKind(WidgetValueKind::kOption);
    selector.SetData(Bytes{chosen, 0});
    return selector;
  }

  // The selectors and the separate list box share these five options, so their lists can be
  // compared side by side.
  static OptionList Options() {
    OptionList options;
    for (const char16_t* text : {u"Auto", u"Enabled", u"Disabled", u"Manual", u"Performance"}) {
      options.options.push_back({text, 0});
    }
    return options;
  }

  void Column3() {
    const int32_t x = 690;
    Label(x, 12, u"Tree, date, time, clock");
    auto& list =
        Add<CVerticalListContainer>(desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x)), Attribute(attr::kY, 40),
                                               Attribute(attr::kWidth, 310), Attribute(attr::kHeight, 120)});
    list.GetView()->SetBgColour(0xFF232425);
    // Adds one tree node under the given parent and returns it, so that children can go into its
    // content view. The queue is run each time, so the updates caused by one node are done before
    // the next is added.
    const auto node = [&](CView* parent, const char16_t* text, bool focused) -> CTreeNodeContainer& {
      auto& n = Add<CTreeNodeContainer>(
          parent, {Attribute(attr::kWidth, 290), Attribute(attr::kHeight, 23), NumberAttribute(348, 1, 1),
                   Attribute(attr::kAutoHeight, 1), Attribute(attr::kFocusable, 1), Attribute(attr::kFontSize, 16)});
      n.SetValueKind(WidgetValueKind::kText);
      n.SetData(TextValue(text));
      n.SetState(ControlState::kNormal);
      // Focus is given by a direct call, as in Apply, and only "CPU Configuration" asks for it.
      if (focused) n.OnSetFocus();
      GetUpdateQueue().RunPending();
      return n;
    };
    auto& advanced = node(list.GetContentView(), u"Advanced", false);
    node(advanced.GetContentView(), u"CPU Configuration", true);
    node(advanced.GetContentView(), u"Onboard Devices", false);
    // The node is expanded after its two children are in place, and the queue is run before the
    // next top-level nodes are added below it.
    advanced.Expand();
    GetUpdateQueue().RunPending();
    node(list.GetContentView(), u"Boot", false);
    node(list.GetContentView(), u"Security", false);
    node(list.GetContentView(), u"Save & Exit", false);
    GetUpdateQueue().RunPending();

    // A fixed moment keeps the picture the same on each run. It is a leap day, and it has an hour
    // and a second of one digit. The braces clear the fields that are not set, which matters
    // because the bytes of the whole struct are passed on.
    TimeValue when{};
    when.year = 2024, when.month = 2, when.day = 29, when.hour = 9, when.minute = 41, when.second = 7;
    const Bytes date(reinterpret_cast<const uint8_t*>(&when), reinterpret_cast<const uint8_t*>(&when) + sizeof(when));
    std::vector<AttributeNode> popup_list = {Attribute(attr::kX, static_cast<uint32_t>(x)),
                                             Attribute(attr::kY, 180),
                                             Attribute(attr::kWidth, 310),
                                             Attribute(attr::kHeight, 40),
                                             Attribute(attr::kTextColour, kValue),
                                             Attribute(attr::kFocusedTextColour, kAccent),
                                             Attribute(attr::kBackground, kFieldFill),
                                             Attribute(527, 90),
                                             Attribute(528, 28),
                                             Attribute(attr::kLayoutValue0 + 2, 5),
                                             Attribute(attr::kLayoutValue0 + 3, 4),
                                             Attribute(attr::kLayoutValue0 + 4, 10),
                                             Attribute(attr::kLayoutValue0 + 5, 4),
                                             Attribute(attr::kAutoHeight, 1)};
    auto& time = Add<CTimePopup>(desktop_, popup_list);
    time.SetValueKind(WidgetValueKind::kTime);
    time.SetData(ByteView(date));
    Apply(time, State::kNormal);
    // Entry 1 of the list is the y position, so the order of the list above matters. The first
    // popup got its own copy, as Add takes the list by value, and is not moved by this change.
    popup_list[1] = Attribute(attr::kY, 230);
    auto& day = Add<CDatePopup>(desktop_, popup_list);
    day.SetValueKind(WidgetValueKind::kDate);
    // Both popups get the same bytes of the full TimeValue; the kind set before tells which part
    // is meant.
    day.SetData(ByteView(date));
    Apply(day, State::kNormal);
    // The date popup is registered for focus and then sent an Enter key through its own key
    // handler. The time popup above gets neither, so the two can be seen in different conditions.
    day.RegisterFocus();
    day.HandleKey(EngineAction::kEnter);

    auto& clock = Add<CClockDisplay>(desktop_, {Attribute(attr::kX, static_cast<uint32_t>(x)), Attribute(attr::kY, 470),
                                                Attribute(attr::kWidth, 180), Attribute(attr::kHeight, 60)});
    // A running clock would differ between pictures, so its area is recorded as masked. The
    // rectangle repeats the position and size in the list above, and both must be changed
    // together.
    g_.masked.push_back(Rect::FromSize(static_cast<float>(x), 470, 180, 60));
    clock.SetState(ControlState::kNormal);
  }

  void Effects() {
    const int32_t x = 690;
    Label(x, 545, u"Shadow, translucency, rotation, clip");
    // A shadowed, translucent panel with a gradient behind it.
    CView* backdrop = CView::Create(desktop_).get();
    // The backdrop reaches from x to x + 150 and the panel begins at x + 30, so the panel lies
    // partly over the gradient and partly over the plain desktop. An alpha of 170 out of 255 lets
    // about a third of what is behind show through.
    backdrop->SetBounds(x, 575, 150, 80);
    backdrop->SetImageFromBuffer(Gradient(150, 80, 0xFF3A6EA5, kAccent), {0x6A11, 1, 4, {4}});
    backdrop->ShowImage(true);
    auto& panel = Add<CPushButton>(desktop_, Field(x + 30, 590, 150, 60));
    panel.GetView()->SetDrawShadow(true);
    panel.GetView()->SetAlpha(170);
    panel.SetText(u"Translucent");
    Apply(panel, State::kNormal);
    // A button turned by 12 degrees.
    auto& turned = Add<CPushButton>(desktop_, Field(x + 30, 690, 140, 36));
    turned.SetText(u"Rotated");
    // The pivot is the middle of the 140 x 36 button, so it turns in place. If the size changes,
    // the pivot has to follow.
    turned.GetView()->SetPivotX(70);
    turned.GetView()->SetPivotY(18);
    turned.GetView()->SetRotation(12);
    Apply(turned, State::kFocused);
    // A clipping frame whose child reaches beyond it.
    CView* frame = CView::Create(desktop_).get();
    frame->SetBounds(x + 200, 580, 110, 150);
    frame->SetBgColour(0xFF232425);
    frame->SetClipChildren(true);
    // The button is a child of the frame, so its position counts from the frame's corner. It runs
    // from 40 to 180 in a frame 110 wide, which leaves 70 pixels to be cut off.
    auto& clipped = Add<CPushButton>(frame, Field(40, 50, 140, 36));
    clipped.SetText(u"Clipped text");
    Apply(clipped, State::kOver);
  }

  void Containers() {
    Label(20, 12, u"Tab bar (horizontal list)");
    auto& tabs = Add<CHorizontalListContainer>(
        desktop_, {Attribute(attr::kX, 20), Attribute(attr::kY, 40), Attribute(attr::kWidth, 640),
                   Attribute(attr::kHeight, 40), Attribute(attr::kLayoutValue0 + 7, 6)});
    tabs.GetView()->SetBgColour(0xFF232425);
    int index = 0;
    for (const char16_t* title : {u"Main", u"Advanced", u"Boot", u"Security", u"Save & Exit"}) {
      // The tabs are all given x = 0, because the list sets them side by side.
      auto& tab = Add<CPushButton>(tabs.GetContentView(), Field(0, 4, 120));
      tab.SetText(title);
      Apply(tab, index == 1 ? State::kFocused : index == 2 ? State::kOver : State::kNormal);
      ++index;
    }
    Label(20, 100, u"Popup (shadow, translucent backdrop)");
    // The dimmed area is half-transparent black and is created before the popup, so that the popup
    // lies on top of it. It extends beyond the popup by 40 at the sides and 20 above and below.
    CView* dim = CView::Create(desktop_).get();
    dim->SetBounds(20, 130, 400, 220);
    dim->SetBgColour(0x80000000);
    auto& popup =
        Add<CPopupContainer>(desktop_, {Attribute(attr::kX, 60), Attribute(attr::kY, 150), Attribute(attr::kWidth, 320),
                                        Attribute(attr::kHeight, 180), Attribute(attr::kDrawShadow, 1),
                                        Attribute(attr::kDrawFill, 1), Attribute(attr::kDrawBorder, 1)});
    popup.SetFillColour(0xFF3A3B3C);
    popup.SetBorderColour(kAccent);
    popup.SetCornerRadius(8);
    // The colours and the radius are set by direct calls after the attributes, so the view is
    // marked for repainting once they are in.
    popup.GetView()->Invalidate();
    auto& yes = Add<CPushButton>(popup.GetContentView(), Field(30, 110, 120));
    yes.SetText(u"Yes");
    Apply(yes, State::kFocused);
    auto& no = Add<CPushButton>(popup.GetContentView(), Field(170, 110, 120));
    no.SetText(u"No");
    Apply(no, State::kNormal);
    // The text goes on the desktop and not into the popup, so the popup's origin (60, 150) is
    // added to the offset (30, 40) inside it. It must come after the popup to be drawn over it,
    // and must be moved along with it.
    Label(60 + 30, 150 + 40, u"Save configuration and exit?", kValue, 260);

    Label(450, 100, u"Panel (flow layout), highlighted");
    auto& panel = Add<CPanelContainer>(
        desktop_, {Attribute(attr::kX, 450), Attribute(attr::kY, 130), Attribute(attr::kWidth, 300),
                   Attribute(attr::kHeight, 120), Attribute(attr::kFocusedBackground, 0xFF4A4B4D),
                   Attribute(attr::kLayoutValue0 + 2, 10), Attribute(attr::kLayoutValue0 + 3, 10),
                   Attribute(attr::kLayoutValue0 + 4, 8), Attribute(attr::kLayoutValue0 + 5, 8)});
    for (int i = 0; i < 5; ++i) {
      // The chips have no positions of their own. Three of them take 255 of the panel's 300 and a
      // fourth would need 340, so the flow has to wrap to a second row.
      auto& chip = Add<CPushButton>(panel.GetContentView(), Field(0, 0, 85, 40));
      chip.SetText(i == 0 ? u"CPU" : i == 1 ? u"DRAM" : i == 2 ? u"Fans" : i == 3 ? u"Disks" : u"USB");
      Apply(chip, i == 3 ? State::kFocused : State::kNormal);
    }
    // The panel is told directly that something inside it has the focus, so that it shows its
    // highlighted background.
    panel.OnNotify(control_event::kDescendantFocused);

    Label(20, 370, u"Drag list (boot priority)");
    auto& drag = Add<CDragListContainer>(
        desktop_,
        {Attribute(attr::kX, 20), Attribute(attr::kY, 400), Attribute(attr::kWidth, 320), Attribute(attr::kHeight, 200),
         NumberAttribute(attr::kLayoutValue0, 0, 4), Attribute(attr::kLayoutValue0 + 7, 4)});
    drag.GetView()->SetBgColour(0xFF232425);
    // The counter is used again and starts over, so the second row is the focused one.
    index = 0;
    for (const char16_t* name : {u"UEFI: USB stick", u"Windows Boot Manager", u"debian", u"UEFI: Network", u"Shell"}) {
      auto& row =
          Add<CIconTextButton>(drag.GetContentView(),
                               {Attribute(attr::kWidth, 300), Attribute(attr::kHeight, 34),
                                Attribute(attr::kTextColour, kValue), Attribute(attr::kFocusedTextColour, kBand),
                                Attribute(attr::kBackground, kFieldFill), Attribute(attr::kFocusedBackground, kAccent),
                                Attribute(attr::kFontSize, 16), Attribute(333, 10), Attribute(328, 1)});
      row.SetValueKind(WidgetValueKind::kText);
      row.SetData(TextValue(name));
      Apply(row, index == 1 ? State::kFocused : State::kNormal);
      ++index;
    }
    // The pending updates are run here, once the rows are in, before the next section is built.
    GetUpdateQueue().RunPending();

    Label(380, 370, u"Curve graph, full-circle gauge");
    auto& curve = Add<CHistoryGraph>(desktop_, {Attribute(attr::kX, 380), Attribute(attr::kY, 400),
                                                Attribute(attr::kWidth, 260), Attribute(attr::kHeight, 140)});
    AttributeNode options{387, Bytes(16, 0)};
    options.value[0] = 1;  // curve mode
    AttributeNode curves{361, Bytes(224, 0)};
    const int32_t points[10] = {20, 70, 120, 170, 220, 120, 100, 70, 40, 10};
    // The ten numbers are copied as raw 32-bit values from byte 16, the fifth 32-bit place, up to
    // byte 56. The rest of the 224 bytes stays zero.
    std::memcpy(curves.value.data() + size_t{4} * 4, points, sizeof(points));
    g_.lists.push_back({Attribute(attr::kWidth, 260), options, curves, NumberAttribute(364, 10, 4),
                        NumberAttribute(365, 5, 4), Attribute(389, kAccent)});
    curve.SetProperties(g_.lists.back());
    curve.GetView()->SetBgColour(0xFF232425);
    // Attribute 518 is 360 here and 270 for the gauge on the first screen, which gives the full
    // circle that the label speaks of.
    auto& full = Add<CGaugeControl>(
        desktop_, {Attribute(attr::kX, 680), Attribute(attr::kY, 380), Attribute(attr::kWidth, 200),
                   Attribute(attr::kHeight, 200), NumberAttribute(517, 0, 4), NumberAttribute(518, 360, 4)});
    const uint16_t value = 225;
    full.SetData(ByteView(reinterpret_cast<const uint8_t*>(&value), sizeof(value)));
    full.GetView()->SetBgColour(0xFF222324);

    Label(380, 600, u"Value bars: empty, half, full, disabled");
    // The third value lies far above 100, and its bar is still meant to look just full. The fourth
    // is an ordinary value on a bar that is then disabled.
    const uint32_t values[] = {0, 50, 250, 70};
    for (int i = 0; i < 4; ++i) {
      // The bars stand 24 apart, at 630, 654, 678 and 702, in the order that the label lists them.
      auto& bar =
          Add<CValueBar>(desktop_, {Attribute(attr::kX, 380), Attribute(attr::kY, static_cast<uint32_t>(630 + 24 * i)),
                                    Attribute(attr::kWidth, 260), Attribute(attr::kHeight, 14),
                                    Attribute(attr::kDisabledBackground, 0xFF66676A)});
      bar.SetData(ByteView(reinterpret_cast<const uint8_t*>(&values[i]), sizeof(uint32_t)));
      if (i == 3) bar.SetState(ControlState::kDisabled);
    }
  }

 private:
  Gallery& g_;
  CView* desktop_;
};

}  // namespace

// The queue is run once more at the end, so no queued update is left when the caller paints. The
// returned gallery carries the attribute lists, the controls and the masked areas, so the caller
// should keep it while the screen is in use.
Gallery BuildGallery() {
  Gallery gallery;
  GetDesktopElement().desktop_view()->SetBgColour(kBand);
  Builder builder(gallery);
  builder.Column1();
  builder.Column2();
  builder.Column3();
  builder.Effects();
  GetUpdateQueue().RunPending();
  return gallery;
}

// This second screen uses the same desktop positions as the first, such as the heading at (20,
// 12). It therefore needs a desktop without the first gallery's controls.
Gallery BuildGallery2() {
  Gallery gallery;
  GetDesktopElement().desktop_view()->SetBgColour(kBand);
  Builder builder(gallery);
  builder.Containers();
  GetUpdateQueue().RunPending();
  return gallery;
}

}  // namespace kova::toolkit
