#pragma once
// Controls that show images from the control's image attributes: a plain image with a pointer-over overlay
// (CImageControl), the same with a text label (CLabeledImage), a pressable image with a toggled look
// (CImageButton), a frame animation or spinning image (CAnimatedImage) and an image that changes with a 400 ms slide
// or wipe (CTransitionImage). Images are named by a file key (id 0) or by package key (attribute 367, the toolkit's
// package by default) and id.

#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CImageControl : public CControl {
 public:
  explicit CImageControl(CView* parent);

  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return image_layer_.get(); }
  void UpdateAppearance() override;

  CView* image_layer() const { return image_layer_.get(); }
  CView* overlay_layer() const { return overlay_layer_.get(); }

 protected:
  bool IsInactive() const { return state_ == ControlState::kDisabled || state_ == ControlState::kHidden; }
  static void ShowOn(CView* layer, const efi::Guid& key, uint16_t id);
  bool has_over_image_ = false;
  WeakRef<CView> image_layer_;
  WeakRef<CView> overlay_layer_;
};

class CLabeledImage final : public CImageControl {
 public:
  explicit CLabeledImage(CView* parent);
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  // The bound data is the label's text (UTF-16); an empty one keeps the label.
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CTextElement* label() const { return label_.get(); }

 private:
  void PlaceLabel();
  WeakRef<CTextElement> label_;
  int32_t label_x_ = -1, label_y_ = -1;
};

class CImageButton final : public CImageControl {
 public:
  explicit CImageButton(CView* parent);
  void OnClick(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void Activate() override;
  void UpdateAppearance() override;
  // The page sets it; it shows at the next UpdateAppearance.
  bool toggled = false;

 private:
  void ShowId(CView* layer, uint16_t id);
  Ref<CControlCallback> press_;
};

class CAnimatedImage final : public CControl {
 public:
  static constexpr uint16_t kFirstFrame = 1844;
  static constexpr uint16_t kFirstTenFrame = 1854;
  explicit CAnimatedImage(CView* parent);

  void Paint(SkCanvas& canvas) override;
  bool PaintsLayer() const override { return true; }
  void SetState(ControlState state) override;
  CView* GetContentView() override { return GetView(); }
  void OnAnimationFinish(uint32_t tag) override;
  void AnimateStep(uint32_t tag, double eased_progress) override;

  // 0 and 1: 33 ms frames (six frames, or ten with 1); 2, 3: 33 ms; 4: 500 ms; 5: 62 ms; others change nothing.
  void SetMode(uint8_t mode);
  void Enable(bool on);
  // The image painted now.
  uint16_t CurrentImageId() const;

  uint16_t fixedImageId = 0;
  uint16_t idleImageId = 0;
  bool rotateFixedImage = true;
  std::function<void(uint64_t ticks)> frameCallback;

  bool running() const { return running_; }
  uint16_t angle() const { return angle_; }
  uint64_t ticks() const { return ticks_; }

 private:
  static constexpr uint32_t kFrameTag = 1;
  CAnimation frames_;
  uint16_t angle_ = 0;
  bool running_ = false;
  uint64_t ticks_ = 0;
  int32_t frame_ = 0;
  bool ten_frames_ = false;
};

class CTransitionImage final : public CControl {
 public:
  static constexpr uint32_t kMilliseconds = 400;
  explicit CTransitionImage(CView* parent);

  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return GetView(); }
  void UpdateAppearance() override;
  void OnAnimationFinish(uint32_t tag) override;
  void AnimateStep(uint32_t tag, double eased_progress) override;

  // Records the normal image id and loads it into the front layer.
  void SetImageId(uint16_t id);
  // Changes to the image of the front layer: it slides in from the right over the fading back layer, or (wipe)
  // grows from width 0.
  void StartTransition();

  CView* front_layer() const { return front_.get(); }
  CView* back_layer() const { return back_.get(); }
  bool running() const { return running_; }
  int32_t wipe = 0;

 private:
  static constexpr uint32_t kTransitionTag = 1;
  WeakRef<CView> front_, back_;
  CAnimation animation_;
  bool running_ = false;
  int32_t start_x_ = 0, start_y_ = 0, end_x_ = 0, end_y_ = 0, final_x_ = 0, final_y_ = 0;
  int32_t full_width_ = 0, full_height_ = 0;
};

}  // namespace kova::toolkit
