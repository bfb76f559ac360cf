#pragma once
// A two-state switch drawn from state images, with "On"/"Off" (or "PWM"/"DC") labels on its halves. It never flips
// itself: a press asks the setup for the other state, and the setup answers by binding the new value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CCheckBox : public CControl {
 public:
  explicit CCheckBox(CView* parent);

  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnXChanged() override;
  void OnYChanged() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void Activate() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return image_view_.get(); }
  void UpdateAppearance() override;

  bool is_selected() const { return selected_; }
  CTextElement* first_label() const { return labels_[0].get(); }
  CTextElement* second_label() const { return labels_[1].get(); }
  CView* image_view() const { return image_view_.get(); }

 private:
  // The images of one look: [0] selected, [1] unselected.
  struct ImagePair {
    std::array<std::optional<efi::Guid>, 2> files;
    std::array<ImageRef, 2> images;
    bool HasFiles() const { return files[0] && files[1]; }
    bool HasImages() const { return images[0].id != 0 && images[1].id != 0; }
    bool Any() const { return HasFiles() || HasImages(); }
  };
  void SetLabelTexts(bool upper_case);
  bool ShowPair(const ImagePair& pair);
  void RequestState(bool selected);

  uint32_t label_style_ = 1;
  std::array<WeakRef<CTextElement>, 2> labels_;
  std::array<std::u16string, 2> label_texts_;
  WeakRef<CView> image_view_;
  std::array<ImagePair, kLookCount> pairs_;
  bool selected_ = false;
};

}  // namespace kova::toolkit
