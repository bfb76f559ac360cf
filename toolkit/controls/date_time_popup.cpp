/*
 * Shows a date or time value as text and, when opened, swaps that text for a panel with three
 * columns that can be stepped up and down, plus Set and Cancel buttons. Opening copies the bound
 * bytes into values_, and stepping changes only that copy and its labels. Set writes the copy back
 * into the data, reports it and closes, while the other ways of closing leave the data as it was.
 * The open_ flag decides how keys, colours and heights are handled, and the labels belong to the
 * view's focus order only while it is set. Child elements are held by weak references, so they are
 * tested for null before use.
 */
#include "toolkit/controls/date_time_popup.h"

#include <cstdio>
#include <cstring>

#include "common/calendar.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

namespace {

// These bounds are where a year step wraps: up from 2100 gives 1990, and down from 1990 gives
// 2100. They don't restrict the value read from the data, so a bound year of 1980 is shown as it
// is, steps up to 1981 and steps down to 2100.
constexpr int32_t kFirstYear = 1990;
constexpr int32_t kLastYear = 2100;
constexpr uint32_t kDateColour = 0xFFFFFFFF;
constexpr uint32_t kTimeColour = 0xFF404040;

// Attribute ids of the button images, by group (increment, decrement, Set, Cancel) and look (normal, over, focused).
constexpr uint32_t kFileIds[4][3] = {{519, 521, 522}, {523, 525, 526}, {529, 531, 532}, {533, 535, 536}};
constexpr uint32_t kPackageIds[4][3] = {{565, 567, 568}, {569, 571, 573}, {574, 576, 577}, {578, 580, 581}};
constexpr uint32_t kImageIds[4][3] = {{582, 584, 585}, {586, 588, 589}, {590, 592, 593}, {594, 596, 597}};
constexpr Look kButtonLooks[3] = {kLookNormal, kLookOver, kLookFocused};

// Widens each char to one UTF-16 unit with no decoding, so it suits plain ASCII only. FormatColumn
// passes it digits and spaces.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

}  // namespace

CDateTimePopup::CDateTimePopup(CView* parent, bool is_date) : CControl(parent), is_date_(is_date) {
  // Each button image starts with the toolkit's own package, so a skin that supplies just an image
  // id still resolves to a package.
  for (auto& group : packages_) group.fill(kToolkitImagePackage);
  const ScaleFactors& scale = GetScaleFactors();
  CView* content = content_view();
  const Ref<CTextElement> text = MakeRef<CTextElement>(content);
  value_text_ = text.get();
  text->SetTextSize(scale.Y(20));
  text->SetHorizontalMode(1);
  text->GetView()->SetAutoHeight(true);
  text->GetView()->SetWidth(300);
  text->GetView()->SetForeground(is_date ? kDateColour : kTimeColour);
  CView* panel = CView::Create(content).get();
  panel_ = panel;
  const Ref<CFlowLayout> layout = MakeRef<CFlowLayout>();
  layout_ = layout.get();
  panel->SetLayout(layout);
  panel->SetVisible(false);
  // The button callbacks capture this weak reference, so a click that arrives after the popup is
  // gone does nothing.
  const WeakRef<CDateTimePopup> self(this);
  // Returns only a weak reference, and the strong one ends with the lambda. The button therefore
  // lives as long as something else, not this class, holds it.
  const auto make_button = [&](std::function<void(CDateTimePopup&)> handler) {
    const Ref<CPushButton> button = MakeRef<CPushButton>(panel);
    button->SetActionId(reinterpret_cast<uint64_t>(this));
    button->SetActionCallback([self, handler](uint64_t, WidgetActionCode code, WidgetEventData*) {
      // Other action codes from the button are ignored, so a handler runs only on a commit.
      if (code != WidgetActionCode::kCommit) return;
      if (CDateTimePopup* popup = self.get()) handler(*popup);
    });
    // Buttons stay hidden until Open() sets them to normal, and Close() hides them again.
    button->SetState(ControlState::kHidden);
    return WeakRef<CPushButton>(button.get());
  };
  // The column index is captured by value, so each button keeps its own column: 0, 1 or 2.
  // Creation runs increments, labels, decrements, then Set and Cancel, and the flow layout relies
  // on that order to put the step buttons above and below the values.
  for (int i = 0; i < 3; ++i) {
    increments_[static_cast<size_t>(i)] = make_button([i](CDateTimePopup& p) { p.Step(i, +1); });
  }
  for (auto& label : labels_) {
    const Ref<CTextElement> element = MakeRef<CTextElement>(panel);
    panel->NotifyChildAdded(element->GetView());
    element->SetTextSize(scale.Y(20));
    element->SetHorizontalMode(1);
    label = element.get();
  }
  for (int i = 0; i < 3; ++i) {
    decrements_[static_cast<size_t>(i)] = make_button([i](CDateTimePopup& p) { p.Step(i, -1); });
  }
  set_ = make_button([](CDateTimePopup& p) { p.Set(); });
  cancel_ = make_button([](CDateTimePopup& p) { p.Cancel(); });
  if (CView* view = GetView()) view->SetFocusable(true);
}

// A popup destroyed while open still has its labels in the view's focus run. They are taken out
// here because Close() never ran.
CDateTimePopup::~CDateTimePopup() {
  if (open_) {
    const std::array<CView*, 3> labels = LabelViews();
    if (CView* view = GetView()) RemoveFocusRun(view, labels);
  }
}

CView* CDateTimePopup::GetContentView() {
  CTextElement* text = value_text_.get();
  return text != nullptr ? text->GetView() : nullptr;
}

// The array index is the column number, and a label that no longer exists leaves a null at its
// place. Callers rely on both, so entries must not be packed together.
std::array<CView*, 3> CDateTimePopup::LabelViews() const {
  std::array<CView*, 3> views{};
  for (size_t i = 0; i < 3; ++i) views[i] = labels_[i].get() != nullptr ? labels_[i].get()->GetView() : nullptr;
  return views;
}

// Sets one look of all buttons in a group: 0 is the increments, 1 the decrements, 2 Set and 3
// Cancel, matching the rows of the attribute id tables. A file GUID takes precedence and is sent
// with image id 0; otherwise the package key goes with its image id.
void CDateTimePopup::ApplyButtonImages(int group, Look look, uint16_t id, const efi::Guid* key,
                                       const std::optional<efi::Guid>& file) {
  std::vector<CPushButton*> buttons;
  if (group == 0) {
    for (const auto& b : increments_) buttons.push_back(b.get());
  } else if (group == 1) {
    for (const auto& b : decrements_) buttons.push_back(b.get());
  } else {
    buttons.push_back(group == 2 ? set_.get() : cancel_.get());
  }
  const efi::Guid guid = file ? *file : (key != nullptr ? *key : efi::Guid{});
  const ByteView bytes(reinterpret_cast<const uint8_t*>(&guid), sizeof(guid));
  const uint16_t image_id = file ? 0 : id;
  for (CPushButton* button : buttons) {
    if (button == nullptr) continue;
    if (look == kLookNormal) {
      button->SetNormalImage(bytes, image_id);
    } else if (look == kLookOver) {
      button->SetBitmapA(bytes, image_id);
    } else {
      button->SetBitmapB(bytes, image_id);
    }
    button->UpdateAppearance();
  }
}

// The base class runs first, because the font, background and layout values are read back from it
// after the loop. The loop applies what can be set node by node and collects the label sizes,
// which are used once the whole list has been seen.
void CDateTimePopup::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  CTextElement* text = value_text_.get();
  CView* panel = panel_.get();
  if (view == nullptr || text == nullptr || panel == nullptr) return;
  CView* text_view = text->GetView();
  // -1 means the attribute was not in the list. A width of 0 is still applied to the labels, but
  // the step buttons take only widths above 0.
  int32_t label_width = -1, label_height = -1;
  for (const AttributeNode& node : list) {
    for (CPushButton* button : {set_.get(), cancel_.get()}) {
      if (button == nullptr) continue;
      switch (node.id) {
        case attr::kTextColour:
          button->SetTextColour(kLookNormal, node.U32());
          if (CView* title = button->title_view()) title->SetForeground(node.U32());
          break;
        case attr::kFocusedTextColour:
          button->SetTextColour(kLookFocused, node.U32());
          break;
        case attr::kDisabledTextColour:
          button->SetTextColour(kLookDisabled, node.U32());
          break;
        case attr::kOverTextColour:
          button->SetTextColour(kLookOver, node.U32());
          break;
        case attr::kBackground:
          button->SetBackgroundColour(kLookNormal, node.U32());
          break;
        case attr::kFont:
          if (const auto guid = node.AsGuid(); guid && button->title_element() != nullptr) {
            button->title_element()->SetFontId(*guid);
          }
          break;
        case attr::kFontSize:
          button->SetFontSize(node.U32());
          // A size of 0 is stored on the button but doesn't resize the title that already exists.
          if (node.U32() != 0 && button->title_element() != nullptr) {
            button->title_element()->SetTextSize(static_cast<int32_t>(node.U32()));
            button->title_view()->Invalidate();
          }
          break;
        default:
          break;
      }
    }
    switch (node.id) {
      case attr::kTextAlign:
        text->SetHorizontalMode(node.I32());
        text_view->Invalidate();
        break;
      case attr::kTextX:
        text_view->SetX(node.I32());
        break;
      case attr::kTextRightInset:
        text->SetRightInset(node.I32());
        break;
      case attr::kPopupLabelWidth:
        label_width = node.I32();
        break;
      case attr::kPopupLabelHeight:
        label_height = node.I32();
        break;
      default:
        break;
    }
    for (int group = 0; group < 4; ++group) {
      for (int look = 0; look < 3; ++look) {
        if (node.id == kFileIds[group][look]) {
          ApplyButtonImages(group, kButtonLooks[look], 0, nullptr, node.AsGuid());
        } else if (node.id == kPackageIds[group][look] || node.id == kImageIds[group][look]) {
          if (node.id == kPackageIds[group][look]) node.CopyInto(packages_[group][look]);
          if (node.id == kImageIds[group][look]) ids_[group][look] = node.U16();
          // Package and image id arrive as separate attributes in either order, so both are
          // remembered. For the first increment look, 565 followed by 582 stores the package and
          // applies the image on the second node. With 582 first, the image is applied with the
          // current package and again when 565 arrives. An id of 0 means no image has been named
          // yet.
          if (ids_[group][look] != 0) {
            ApplyButtonImages(group, kButtonLooks[look], ids_[group][look], &packages_[group][look], std::nullopt);
          }
        }
      }
    }
  }
  for (CView* label : LabelViews()) {
    if (label == nullptr) continue;
    if (label_width >= 0) label->SetWidth(label_width);
    if (label_height >= 0) label->SetHeight(label_height);
  }
  // Step buttons as wide as the columns; the layout lines them up above and below the values.
  for (const auto& group : {increments_, decrements_}) {
    for (const auto& button : group) {
      if (CPushButton* b = button.get(); b != nullptr && label_width > 0) {
        b->GetView()->SetWidth(label_width);
        // Only a button with no height gets the default of 20 scaled units; a height already set
        // is kept.
        if (b->GetView()->GetHeight() == 0) b->GetView()->SetHeight(GetScaleFactors().Y(20));
      }
    }
  }
  if (font()) text->SetFontId(font());
  if (font_size() != 0) text->SetTextSize(static_cast<int32_t>(font_size()));
  // 0 stands for no colour set, so the present backgrounds are kept.
  if (const uint32_t bg = background_colours_[kLookNormal]; bg != 0) {
    text_view->SetBgColour(bg);
    for (CView* label : LabelViews()) {
      if (label != nullptr) label->SetBgColour(bg);
    }
  }
  text_view->SetWidth(view->GetWidth());
  if (CFlowLayout* layout = layout_.get()) {
    const ScaleFactors& scale = GetScaleFactors();
    layout->SetLeftMargin(scale.X(layout_value(2)));
    layout->SetTopMargin(scale.Y(layout_value(3)));
    layout->SetHorizontalGap(scale.X(layout_value(4)));
    layout->SetVerticalGap(scale.Y(layout_value(5)));
    panel->Relayout();
  }
  // With automatic height the panel's content decides the size, so a listener on the panel calls
  // OnHeightChanged() when it moves or becomes dirty. It holds the popup weakly, as the panel's
  // listener must not keep the popup alive. Otherwise the view's fixed height is handed down to
  // the content and panel.
  if (view->GetAutoHeight()) {
    panel->SetAutoHeight(true);
    const WeakRef<CDateTimePopup> self(this);
    panel->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                              if (CDateTimePopup* popup = self.get()) popup->OnHeightChanged();
                            }),
                            view_event::kY | view_event::kDirty);
    OnHeightChanged();
  } else {
    if (CView* content = content_view()) content->SetHeight(view->GetHeight());
    panel->SetHeight(view->GetHeight());
  }
}

// Turns the new value into text and fits the view around it. Set() also calls this, so the closed
// popup shows the edited value.
void CDateTimePopup::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CView* view = GetView();
  CTextElement* text = value_text_.get();
  if (view == nullptr || text == nullptr) return;
  if (GetData()) {
    auto made = WidgetValueToText(*GetData(), value_kind_, NumberDisplay::kSignedDecimal);
    // A failed conversion gives an empty string. The text element is then not updated, and an
    // automatically sized view shrinks to 0 below.
    text_ = made ? std::move(*made) : std::u16string();
    if (!text_.empty()) text->SetText(text_);
  }
  CView* text_view = text->GetView();
  if (text_view->GetAutoHeight()) {
    // The inset counts on both sides: a text height of 20 with an inset of 2 makes the view 24
    // high. Empty text gives 0, without insets.
    view->SetHeight(text_.empty() ? 0 : text_view->GetHeight() + 2 * content_inset_y_);
  }
  if (text_view->GetAutoWidth()) view->SetWidth(text_.empty() ? 0 : text_view->GetWidth() + 2 * content_inset_x_);
}

void CDateTimePopup::SetState(ControlState state) {
  CControl::SetState(state);
  if (CView* view = GetView()) view->SetVisible(state != ControlState::kHidden);
  if (state != ControlState::kHidden) UpdateAppearance();
}

void CDateTimePopup::OnSetFocus() {
  // Keeps the object alive until the method returns, even if the base handler's notifications
  // release the last outside reference. The view is tested afterwards because it may be gone by
  // then.
  const Ref<CDateTimePopup> keep(this);
  CControl::OnSetFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

void CDateTimePopup::OnKillFocus() {
  const Ref<CDateTimePopup> keep(this);
  CControl::OnKillFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

// Picks one colour for the value text and labels in the order disabled, pointer over, focused,
// normal. A colour of 0 is unset and falls through: with the pointer over a focused popup and no
// over colour, the focused colour is used. If nothing matches, the present colour stays, such as
// the one from the constructor.
void CDateTimePopup::UpdateAppearance() {
  // While open, MarkColumn() colours the labels one by one, and a single colour for all would
  // erase the mark on the current column.
  if (open_) return;
  uint32_t colour = 0;
  if (state_ == ControlState::kDisabled && text_colours_[kLookDisabled] != 0) {
    colour = text_colours_[kLookDisabled];
  } else if (pointer_over_ && text_colours_[kLookOver] != 0) {
    colour = text_colours_[kLookOver];
  } else if (focused_ && text_colours_[kLookFocused] != 0) {
    colour = text_colours_[kLookFocused];
  } else if (text_colours_[kLookNormal] != 0) {
    colour = text_colours_[kLookNormal];
  }
  if (colour == 0) return;
  const std::array<CView*, 3> labels = LabelViews();
  std::vector<CView*> views(labels.begin(), labels.end());
  if (CTextElement* text = value_text_.get()) views.push_back(text->GetView());
  for (CView* v : views) {
    // Views that already have the colour are skipped, which avoids needless repaints.
    if (v != nullptr && v->GetForeground() != colour) {
      v->SetForeground(colour);
      v->Invalidate();
    }
  }
}

void CDateTimePopup::OnWidthChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  // The inset is taken off both sides, so a 300 wide view with an inset of 4 leaves 292 for the
  // content.
  content->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  CTextElement* text = value_text_.get();
  if (text != nullptr && !text->GetView()->GetAutoWidth()) {
    text->GetView()->SetWidth(content->GetWidth());
    if (CView* panel = panel_.get()) panel->SetWidth(content->GetWidth());
  }
}

// Passes heights in one of two directions. Open with an automatic panel height, the layout's
// content height sets the content and panel; in the other cases the view's height, less both
// insets, is passed down.
void CDateTimePopup::OnHeightChanged() {
  CView* view = GetView();
  CView* content = content_view();
  CView* panel = panel_.get();
  CTextElement* text = value_text_.get();
  if (view == nullptr || content == nullptr || panel == nullptr || text == nullptr) return;
  if (open_ && panel->GetAutoHeight()) {
    // Without a layout the height is -1, which the std::max calls below turn into 0. Comparing
    // with the last height makes a repeated call with an unchanged layout do nothing, which
    // matters because the panel's listener can lead back here.
    const int32_t h = layout_.get() != nullptr ? layout_.get()->content_height() : -1;
    if (h != last_panel_height_) {
      last_panel_height_ = h;
      content->SetHeight(std::max(h, 0));
      panel->SetHeight(std::max(h, 0));
    }
  } else if (open_) {
    content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
    text->GetView()->SetHeight(content->GetHeight());
    panel->SetHeight(content->GetHeight());
  } else {
    content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
    if (!text->GetView()->GetAutoHeight()) text->GetView()->SetHeight(content->GetHeight());
  }
}

// Missing or short data leaves the fields it doesn't cover at 0, since the structure is zeroed
// first and the copy is limited to the smaller size. Column order is day, month, year or hour,
// minute, second.
void CDateTimePopup::ReadValues() {
  TimeValue t{};
  if (GetData()) std::memcpy(&t, GetData()->data(), std::min(GetData()->size(), sizeof(t)));
  values_ =
      is_date_ ? std::array<int32_t, 3>{t.day, t.month, t.year} : std::array<int32_t, 3>{t.hour, t.minute, t.second};
}

void CDateTimePopup::WriteValues() {
  // Data under 7 bytes is left untouched. HandleKey() applies the same limit before opening, so
  // the two must change together.
  if (!data_ || data_->size() < 7) return;
  TimeValue t{};
  // The existing bytes are loaded first so that only the three edited fields change: a date popup
  // keeps the time part of the value, and a time popup keeps the date.
  std::memcpy(&t, data_->data(), std::min(data_->size(), sizeof(t)));
  if (is_date_) {
    t.day = static_cast<uint8_t>(values_[0]);
    t.month = static_cast<uint8_t>(values_[1]);
    t.year = static_cast<uint16_t>(values_[2]);
  } else {
    t.hour = static_cast<uint8_t>(values_[0]);
    t.minute = static_cast<uint8_t>(values_[1]);
    t.second = static_cast<uint8_t>(values_[2]);
  }
  std::memcpy(data_->data(), &t, std::min(data_->size(), sizeof(t)));
}

// The remainders cap the digits so that each text fits the buffer and keeps its width. Month 7
// becomes " 07 ", second 5 becomes "05" and year 2024 stays "2024"; only the first two columns are
// padded with spaces.
void CDateTimePopup::FormatColumn(int column) {
  char buffer[8];
  const bool last = column == 2;
  if (is_date_ && last) {
    std::snprintf(buffer, sizeof(buffer), "%04d", static_cast<int>(values_[2] % 10000));
  } else if (last) {
    std::snprintf(buffer, sizeof(buffer), "%02d", static_cast<int>(values_[2] % 100));
  } else {
    std::snprintf(buffer, sizeof(buffer), " %02d ", static_cast<int>(values_[static_cast<size_t>(column)] % 100));
  }
  if (CTextElement* label = labels_[static_cast<size_t>(column)].get()) label->SetText(Ascii(buffer));
}

// Moves one column by a single step and wraps at its ends without carrying into its neighbours.
// Only the sign of delta counts, so a larger delta still moves by one.
void CDateTimePopup::Step(int column, int delta) {
  if (!open_ || column < 0 || column > 2) return;
  // This refers into values_, so a month or year step is already stored when the day is checked
  // further down. The month and year copies below keep the values from before the step and serve
  // only the day column.
  int32_t& v = values_[static_cast<size_t>(column)];
  if (is_date_) {
    int32_t& day = values_[0];
    const int32_t month = values_[1], year = values_[2];
    if (column == 0) {
      const int32_t last = DaysInMonth(year, month);
      // In April, day 30 steps up to 1 and day 1 steps down to 30.
      day = delta > 0 ? (day >= last ? 1 : day + 1) : (day <= 1 ? last : day - 1);
    } else if (column == 1) {
      v = delta > 0 ? (v >= 12 ? 1 : v + 1) : (v <= 1 ? 12 : v - 1);
    } else {
      v = delta > 0 ? (v >= kLastYear ? kFirstYear : v + 1) : (v <= kFirstYear ? kLastYear : v - 1);
    }
    // A month or year step never leaves a day the month does not have.
    if (column != 0) {
      // Stepping 31 January 2023 to February gives day 28. The lost days don't return: another
      // step gives 28 March. The day label is redrawn because its value may have changed too.
      day = std::min(day, DaysInMonth(values_[2], values_[1]));
      FormatColumn(0);
    }
  } else {
    // Hours run from 0 to 23, minutes and seconds from 0 to 59. Minute 59 steps up to 0 and the
    // hour stays the same.
    const int32_t top = column == 0 ? 23 : 59;
    v = delta > 0 ? (v >= top ? 0 : v + 1) : (v <= 0 ? top : v - 1);
  }
  FormatColumn(column);
}

void CDateTimePopup::MarkColumn(int column, bool on) {
  CTextElement* label = labels_[static_cast<size_t>(column)].get();
  if (label == nullptr) return;
  CView* view = label->GetView();
  view->SetDrawShadow(on);
  const uint32_t colour = on ? text_colours_[kLookFocused] : text_colours_[kLookNormal];
  // An unset colour leaves the label's foreground alone, so the shadow is then the only mark of
  // the current column.
  if (colour != 0) view->SetForeground(colour);
  view->Invalidate();
}

int CDateTimePopup::FocusedColumn(CView* focused) const {
  const std::array<CView*, 3> labels = LabelViews();
  for (int i = 0; i < 3; ++i) {
    // The test for null is needed because a missing label also gives a null view, which would
    // otherwise match having no focus at all. -1 means the focus is not on a column.
    if (focused != nullptr && labels[static_cast<size_t>(i)] == focused) return i;
  }
  return -1;
}

// Switches from the text to the editing panel. The steps depend on each other: layout before the
// view's height, values before labels, and the focus run before the focus moves.
void CDateTimePopup::Open() {
  const Ref<CDateTimePopup> keep(this);
  CView* view = GetView();
  CView* panel = panel_.get();
  CTextElement* text = value_text_.get();
  if (view == nullptr || panel == nullptr || text == nullptr) return;
  // Must come before open_ is set, because UpdateAppearance() returns at once while the popup is
  // open.
  UpdateAppearance();
  open_ = true;
  Report(WidgetActionCode::kPageTick, kPopupOpened);
  // The handler of the report may have torn the popup down, so the view is tested again before
  // anything is shown.
  if (GetView() == nullptr) return;
  text->GetView()->SetVisible(false);
  for (const auto& group : {increments_, decrements_}) {
    for (const auto& button : group) {
      if (CPushButton* b = button.get()) b->SetState(ControlState::kNormal);
    }
  }
  for (const auto& button : {set_, cancel_}) {
    if (CPushButton* b = button.get()) b->SetState(ControlState::kNormal);
  }
  for (CView* label : LabelViews()) {
    if (label != nullptr) {
      label->SetVisible(true);
      label->SetFocusable(true);
      label->SetEnabled(true);
    }
  }
  panel->SetVisible(true);
  panel->Relayout();
  OnHeightChanged();
  // The panel has its final height only after the layout and OnHeightChanged() above, so the view
  // is sized around it here.
  view->SetHeight(panel->GetHeight() + 2 * content_inset_y_);
  // Reads the data afresh on each opening, so steps abandoned last time don't reappear.
  ReadValues();
  for (int i = 0; i < 3; ++i) FormatColumn(i);
  if (CPushButton* b = set_.get()) {
    b->SetText(u"Set");
    if (CView* title = b->title_view()) title->SetX(30);
  }
  if (CPushButton* b = cancel_.get()) {
    b->SetText(u"Cancel");
    if (CView* title = b->title_view()) title->SetX(15);
  }
  const std::array<CView*, 3> labels = LabelViews();
  // The labels enter the focus order first, so that the first one can then take the key focus.
  // Close() and the destructor undo this.
  InsertFocusRun(view, labels);
  MarkColumn(0, true);
  MarkColumn(1, false);
  MarkColumn(2, false);
  if (labels[0] != nullptr) GetUiApp().SetKeyFocus(labels[0]);
}

void CDateTimePopup::Close() {
  const Ref<CDateTimePopup> keep(this);
  CView* view = GetView();
  if (view == nullptr || !open_) return;
  // Cleared before the focus moves, so UpdateAppearance() works again when the view regains focus,
  // and a nested Close() returns at once.
  open_ = false;
  for (const auto& group : {increments_, decrements_}) {
    for (const auto& button : group) {
      if (CPushButton* b = button.get()) b->SetState(ControlState::kHidden);
    }
  }
  for (const auto& button : {set_, cancel_}) {
    if (CPushButton* b = button.get()) b->SetState(ControlState::kHidden);
  }
  const std::array<CView*, 3> labels = LabelViews();
  for (CView* label : labels) {
    if (label != nullptr) label->SetVisible(false);
  }
  if (CView* panel = panel_.get()) panel->SetVisible(false);
  // Focus goes back to the view before the labels leave the focus order, so it is not left on a
  // label being removed.
  GetUiApp().SetKeyFocus(view);
  RemoveFocusRun(view, labels);
  if (CTextElement* text = value_text_.get()) text->GetView()->SetVisible(true);
  Report(WidgetActionCode::kPageTick, kPopupClosed);
}

// Stores the columns, reports the whole value, refreshes the text and closes, in that order. The
// report sees the new bytes while the popup is still open.
void CDateTimePopup::Set() {
  const Ref<CDateTimePopup> keep(this);
  WriteValues();
  if (data_) {
    // The handler gets a local copy, which stays valid even if it replaces or resets data_ during
    // the report.
    const Bytes value = *data_;
    ReportValue(WidgetActionCode::kCommit, value);
  }
  if (GetView() == nullptr) return;
  if (data_) SetData(ByteView(*data_));
  Close();
}

// Reports the same commit code as Set() but without a value, and never calls WriteValues(), so the
// stepped columns are dropped.
void CDateTimePopup::Cancel() {
  const Ref<CDateTimePopup> keep(this);
  Report(WidgetActionCode::kCommit);
  if (GetView() != nullptr) Close();
}

// Returns true when the key was used. While closed, Enter opens the popup, Escape is declined and
// other keys go to the base class. While open, what the arrows do depends on whether a column or
// one of the two buttons has the focus.
bool CDateTimePopup::HandleKey(EngineAction action) {
  const Ref<CDateTimePopup> keep(this);
  if (!open_) {
    if (action == EngineAction::kEnter) {
      // A popup with no value bound has nothing to edit.
      if (state_ != ControlState::kNormal || !GetData() || GetData()->size() < 7) return false;
      Open();
      return true;
    }
    if (action == EngineAction::kEscape) return false;
    return CControl::HandleKey(action);
  }
  CView* focused = GetUiApp().FindFocusCandidateInGroups(FocusCandidate::kFocused);
  const int column = FocusedColumn(focused);
  CView* set_view = set_.get() != nullptr ? set_.get()->GetView() : nullptr;
  CView* cancel_view = cancel_.get() != nullptr ? cancel_.get()->GetView() : nullptr;
  const bool on_button = focused != nullptr && (focused == set_view || focused == cancel_view);
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kRight:
      if (column >= 0) {
        // Adding 2 modulo 3 is one step left without going negative: from column 0, left gives 2,
        // and from column 2, right gives 0.
        const int next = (column + (action == EngineAction::kRight ? 1 : 2)) % 3;
        MarkColumn(column, false);
        MarkColumn(next, true);
        if (CView* label = LabelViews()[static_cast<size_t>(next)]) GetUiApp().SetKeyFocus(label);
      } else if (on_button) {
        // With just two buttons, each arrow key simply moves to the other one.
        GetUiApp().SetKeyFocus(focused == set_view ? cancel_view : set_view);
      } else if (focused != nullptr) {
        // Focus on some other element is set again and the key counts as used, so left and right
        // don't move it out of the open popup.
        GetUiApp().SetKeyFocus(focused);
      } else {
        return false;
      }
      return true;
    case EngineAction::kUp:
    case EngineAction::kDown:
      if (column >= 0) {
        Step(column, action == EngineAction::kUp ? +1 : -1);
      } else if (on_button) {
        GetUiApp().SetKeyFocus(focused == set_view ? cancel_view : set_view);
      } else {
        return false;
      }
      return true;
    case EngineAction::kEnter:
      Set();
      return true;
    case EngineAction::kEscape:
      // Escape drops the edits as Cancel() does, but sends no commit report.
      Close();
      return true;
    default:
      return false;
  }
}

void CDateTimePopup::OnLButtonUpElsewhere(const PointerEvent& event) {
  CView* view = GetView();
  if (state_ != ControlState::kNormal || !open_ || view == nullptr) return;
  // A release on the view itself or on something inside it keeps the popup open. A release without
  // a target counts as outside and closes it, and the edits are dropped.
  if (event.target != nullptr && (event.target == view || view->IsAncestorOf(event.target))) return;
  Close();
}

}  // namespace kova::toolkit
