#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/toolkit/gallery.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/desktop.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

// The gallery's theme: the toolkit takes every colour and size from lists like these.
std::vector<AttributeNode> Field(int32_t x, int32_t y, int32_t width) { return FieldLook(x, y, width, 36, 18); }

uint32_t Argb(const efi::BltPixel& p) {
  return 0xFF000000u | static_cast<uint32_t>(p.red) << 16 | static_cast<uint32_t>(p.green) << 8 | p.blue;
}

class ControlsLookTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  ControlsLookTest() : test::ToolkitFixture(520, 300) {
    static const std::string* font = [] {
      std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
      return new std::string(std::istreambuf_iterator<char>(file), {});
    }();
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(font->data(), font->size()));
    GetDesktopElement().desktop_view()->SetBgColour(kBand);
  }
  ~ControlsLookTest() override { GetFontTable().Clear(); }

  // Set KOVA_CONTROLS_PICTURE to a file name to look at the frame (a binary PPM).
  void Save() const {
    const char* name = std::getenv("KOVA_CONTROLS_PICTURE");
    if (name == nullptr) return;
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%u %u\n255\n", screen.width(), screen.height());
    for (const efi::BltPixel& p : screen.pixels()) {
      const unsigned char rgb[3] = {p.red, p.green, p.blue};
      std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
  }

  std::vector<std::vector<AttributeNode>> lists_;  // kept while the controls live
};

TEST_F(ControlsLookTest, FocusHoverAndDisabledArePlainAtAGlance) {
  CView* desktop = GetDesktopElement().desktop_view();
  const char16_t* titles[] = {u"Normal", u"Focused", u"Pointer over", u"Disabled"};
  std::vector<Ref<CPushButton>> buttons;
  std::vector<Ref<CEditBox>> boxes;
  for (int i = 0; i < 4; ++i) {
    const Ref<CTextLabel> label = MakeRef<CTextLabel>(desktop);
    lists_.push_back({Attribute(attr::kX, 20), Attribute(attr::kY, static_cast<uint32_t>(30 + 60 * i)),
                      Attribute(attr::kWidth, 140), Attribute(attr::kHeight, 36), Attribute(attr::kTextColour, kLabel),
                      Attribute(attr::kFontSize, 18)});
    label->SetProperties(lists_.back());
    label->SetValueKind(WidgetValueKind::kText);
    label->SetData(TextValue(titles[i]));
    label->SetState(ControlState::kNormal);

    lists_.push_back(Field(170, 30 + 60 * i, 150));
    lists_.back().push_back(Attribute(attr::kTextAlign, 1));
    lists_.back().push_back(Attribute(attr::kTextAlign2, 1));
    const Ref<CPushButton> button = MakeRef<CPushButton>(desktop);
    button->SetProperties(lists_.back());
    button->SetText(u"Save & Exit");
    buttons.push_back(button);

    lists_.push_back(Field(340, 30 + 60 * i, 160));
    lists_.back().push_back(Attribute(attr::kTextX, 10));
    const Ref<CEditBox> box = MakeRef<CEditBox>(desktop);
    box->SetProperties(lists_.back());
    box->SetValueRecord(NumericRange{5, 100, 10, NumberDisplay::kUnsignedDecimal});
    box->SetValueKind(WidgetValueKind::kU8);
    box->SetData(Bytes{45});
    boxes.push_back(box);
  }
  for (int i = 0; i < 4; ++i) {
    CControl* controls[] = {buttons[static_cast<size_t>(i)].get(), boxes[static_cast<size_t>(i)].get()};
    for (CControl* control : controls) {
      if (i == 1) control->OnSetFocus();
      if (i == 2) control->OnPointerEnter({});
      if (i == 3) control->SetState(ControlState::kDisabled);
      control->UpdateAppearance();
    }
  }
  Render();
  Save();

  // The edge of each field (its outline lies just outside the fill, which starts 3 pixels inside the view) tells the
  // look apart.
  const auto edge = [&](const CControl& c) {
    return Argb(
        screen.At(static_cast<uint32_t>(c.GetView()->GetX() + 40), static_cast<uint32_t>(c.GetView()->GetY() + 2)));
  };
  const auto inside = [&](const CControl& c) {
    return Argb(
        screen.At(static_cast<uint32_t>(c.GetView()->GetX() + 6), static_cast<uint32_t>(c.GetView()->GetY() + 8)));
  };
  for (const CControl* c : {static_cast<CControl*>(buttons[0].get()), static_cast<CControl*>(boxes[0].get())}) {
    EXPECT_EQ(edge(*c), kEdge);
    EXPECT_EQ(inside(*c), kFieldFill);
  }
  EXPECT_EQ(edge(*buttons[1]), kAccent);
  EXPECT_EQ(edge(*boxes[1]), kAccent);
  EXPECT_EQ(inside(*buttons[2]), kHoverFill);
  EXPECT_EQ(inside(*boxes[2]), kHoverFill);
  EXPECT_EQ(inside(*buttons[3]), kDisabledFill);
  EXPECT_EQ(buttons[3]->title_view()->GetForeground(), kDisabledText);
  EXPECT_EQ(boxes[3]->text_view()->GetForeground(), kDisabledText);

  // The value sits in the middle of its field: as much room above its ink as below it.
  const CView* field = boxes[0]->GetView();
  int32_t first = -1, last = -1;
  for (int32_t y = field->GetY() + 4; y < field->GetY() + field->GetHeight() - 4; ++y) {
    for (int32_t x = field->GetX() + 10; x < field->GetX() + 40; ++x) {
      if (Argb(screen.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) == kValue) {
        if (first < 0) first = y;
        last = y;
      }
    }
  }
  ASSERT_GE(first, 0);
  const int32_t above = first - field->GetY(), below = field->GetY() + field->GetHeight() - 1 - last;
  EXPECT_LE(std::abs(above - below), 3) << above << " above, " << below << " below";
}

TEST_F(ControlsLookTest, AnOpenSelectorShowsItsListWithTheValueHighlighted) {
  CView* desktop = GetDesktopElement().desktop_view();
  lists_.push_back(Field(20, 20, 220));
  for (const AttributeNode& node :
       {Attribute(attr::kListTextColour, kValue), Attribute(attr::kListBackground, kFieldFill),
        Attribute(attr::kListFocusedTextColour, kBand), Attribute(attr::kListFocusedBackground, kAccent),
        Attribute(attr::kSelectorButtonWidth, 28), Attribute(attr::kButtonHeight, 24), Attribute(attr::kTextAlign, 0),
        Attribute(attr::kTextX, 10)}) {
    lists_.back().push_back(node);
  }
  const Ref<COptionSelector> selector = MakeRef<COptionSelector>(desktop);
  selector->SetProperties(lists_.back());
  OptionList options;
  for (const char16_t* text : {u"Auto", u"Enabled", u"Disabled", u"Manual"}) options.options.push_back({text, 0});
  selector->SetValueRecord(options);
  selector->SetValueKind(WidgetValueKind::kOption);
  selector->SetData(Bytes{1, 0});
  selector->SetFocusable(true);
  selector->OnSetFocus();
  selector->Open();
  Render();
  Save();
  const CListItem* chosen = selector->list()->row(1);
  ASSERT_NE(chosen, nullptr);
  const CView* row = chosen->GetView();
  EXPECT_EQ(Argb(screen.At(static_cast<uint32_t>(row->GetScreenX() + 2), static_cast<uint32_t>(row->GetScreenY() + 2))),
            kAccent);
  EXPECT_EQ(selector->shown_text(), u"Enabled");
  // The list's outline shows on all four sides, around the rows rather than under them.
  const CView* list = selector->list()->GetView();
  const int32_t left = list->GetScreenX() + 2, top = list->GetScreenY() + 2;
  const int32_t right = list->GetScreenX() + list->GetWidth() - 3, bottom = list->GetScreenY() + list->GetHeight() - 3;
  const int32_t mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  for (const auto& [x, y] :
       {std::pair{left, mid_y}, std::pair{right, mid_y}, std::pair{mid_x, top}, std::pair{mid_x, bottom}}) {
    EXPECT_EQ(Argb(screen.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))), 0xFFFFFFFFu) << x << "," << y;
  }
}

}  // namespace
}  // namespace kova::toolkit
