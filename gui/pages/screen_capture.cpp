/*
 * Copies the rendered screen into memory, asks in a modal dialog which USB drive should take it,
 * and writes it there as a 32-bit BMP named after the time. CaptureScreen runs the whole sequence
 * and returns when it is over. The pixels, their dimensions and the open dialog live in one static
 * state, which also keeps a second capture from starting inside the first one's modal loop. The
 * USB volume list is filled at the start and has to stay until the file is written, so each way
 * out after that releases it.
 */
#include "gui/pages/screen_capture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "SkBitmap.h"
#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/session/usb_volumes.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/pool.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

constexpr size_t kBmpHeaderSize = 54;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kMostNameLength = 99;

// The drive dialog.
enum DriveNode : uint32_t {
  kRoot = 40960,
  kScrim = 40961,
  kBand = 40962,
  kPanel = 40963,
  kHeading = 40964,
  kRule = 40966,
  kDriveList = 40967,
  kCancel = 40969,
};
constexpr uint32_t kDriveDialogRoot = 0x41008;
constexpr uint32_t kDriveListItem = 0x10029;

// Each row names its parent in the second column, and parents stand before their children. The
// cancel button hangs off the root, not the panel, so its position is given on the whole page.
constexpr LayoutRow kDriveLayout[] = {
    {kRoot, 0, wc::kPopup, kRoot, 0, Kind::kNone, kDriveDialogRoot},
    {kScrim, kRoot, wc::kPageContainer, kScrim},
    {kBand, kRoot, wc::kPageContainer, kBand},
    {kPanel, kRoot, wc::kPageContainer, kPanel},
    {kHeading, kPanel, wc::kTextLabel, kHeading, strings::kScreenCaptureChoose, Kind::kText, item_code::kFixedText},
    {kRule, kPanel, wc::kImage, kRule},
    {kDriveList, kPanel, wc::kListBox, kDriveList, 0, Kind::kOption, kDriveListItem},
    {kCancel, kRoot, wc::kPushButton, kCancel, strings::kScreenCaptureCancel, Kind::kText, item_code::kFixedTextAction},
};

using namespace theme;  // the tables read as the boxes they make

constexpr auto kRootStyle = Place(0, 0, 1024, 786);
constexpr auto kScrimStyle = Join(Place(0, 0, 1024, 768), std::array{Background(theme::kScrim)});
constexpr auto kBandStyle = Join(Place(0, 229, 1024, 410), std::array{Background(kDialog)});
constexpr auto kPanelStyle = Place(256, 239, 512, 340);
constexpr auto kHeadingStyle = Join(Place(0, 4, 512, 24), std::array{TextColour(kAccent), FontSize(kBodySize)});
constexpr auto kRuleStyle = Join(Place(0, 32, 512, 10), std::array{Image(kRuleImage)});
constexpr auto kDriveListStyle = Join(
    Place(0, 40, 512, 300), TextLook(kValue), kControlLook,
    std::array{Attr(toolkit::attr::kListTextColour, kValue), Attr(toolkit::attr::kListBackground, kDialog),
               Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
               Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
               Attr(toolkit::attr::kListOverBackground, kRaised)});
constexpr auto DialogButton(int32_t x, int32_t y) {
  return Join(Place(x, y, 130, 35), ButtonText(130, kBodySize, kValue), kAccentButtonLook,
              std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});
}
// The right edge, 638 + 130 = 768, meets the panel's, 256 + 512. The button lies below the panel,
// which ends at 579, and inside the band, which ends at 639.
constexpr auto kCancelStyle = DialogButton(638, 594);

constexpr StyleList kDriveStyles[] = {
    {kRoot, kRootStyle},       {kScrim, kScrimStyle}, {kBand, kBandStyle},           {kPanel, kPanelStyle},
    {kHeading, kHeadingStyle}, {kRule, kRuleStyle},   {kDriveList, kDriveListStyle}, {kCancel, kCancelStyle},
};

// What one capture shares between its steps. The pixels stay allocated after a save, until the
// next capture or FreeScreenCapture releases them.
struct CaptureState {
  // The screen at the key press.
  PoolBuffer pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  // Distance between the starts of two rows in `pixels`; it can be more than width * 4 when the
  // bitmap pads its rows.
  size_t row_bytes = 0;
  // Set while the no-drive notice shows.
  bool busy = false;
  // Set only while the user chooses a drive; CaptureScreen reads it as a sign that a capture is
  // already running.
  std::unique_ptr<ItemNode> dialog;
};
CaptureState& Capture() {
  static CaptureState state;
  return state;
}

// Writes the lowest byte first, whatever the alignment of `at`: 54 in four bytes becomes 36 00 00
// 00 in hexadecimal. The caller makes sure that at + width stays inside `out`.
void PutLe(MutableByteView out, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::u16string OwnText(efi::StringId id) { return engine::FetchHiiString(engine::kOwnPackageList, id).value_or(u""); }

// Runs a box page in its own modal loop and puts back the page, the focus and the modal state that it covered.
template <typename Run>
void RunBox(ItemNode& box, const ItemDescriptor* focus, Run run) {
  // The covered page and focus are read before the box is shown, since showing it replaces them.
  FrontEndState& state = GetFrontEnd();
  ItemNode* covered = state.shown_page;
  const ItemDescriptor* covered_focus = state.focused_descriptor;
  // A weak reference, because the focused view may be destroyed while the box runs; the focus is
  // then left as the page set it.
  const toolkit::WeakRef<toolkit::CView> previous_focus(FocusedView());
  const bool was_modal = state.modal_popup;
  state.modal_popup = true;
  ShowPageNode(&box, focus);
  run();
  // Puts back the earlier value instead of false, so a box opened over another modal page leaves
  // that page modal.
  state.modal_popup = was_modal;
  ReleaseItemWidget(box);
  if (covered != nullptr) ShowPageNode(covered, covered_focus);
  if (toolkit::CView* view = previous_focus.get()) toolkit::GetUiApp().SetKeyFocus(view);
}

void ShowNotice(efi::StringId title, const std::u16string& text) {
  (void)ShowMessageBoxIdText(title, text, MessageBoxType::kOk, nullptr);
}

// The drive the user picks, or none when the dialog was cancelled.
std::optional<size_t> ChooseDrive() {
  CaptureState& capture = Capture();
  // Kept in the shared state, not in a local, so that DriveSelectRoot and the check in
  // CaptureScreen can see it during the modal loop.
  capture.dialog = BuildPageFromLayout(kDriveLayout);
  if (!capture.dialog) return std::nullopt;
  ItemNode& root = *capture.dialog;
  std::optional<size_t> chosen;
  // Every handler below ends the dialog through this: it records the answer, then stops the loop
  // that RunBox is running. The handlers hold references to these locals, which is sound only
  // because the dialog is destroyed before the function returns.
  const auto close = [&chosen](std::optional<size_t> drive) {
    chosen = drive;
    toolkit::GetUiApp().CloseModal();
  };
  ItemNode* list = FindNodeByLayoutId(root, kDriveList);
  ItemNode* cancel = FindNodeByLayoutId(root, kCancel);
  root.wants_action = list->wants_action = cancel->wants_action = true;
  list->storage_kind = toolkit::ItemStorageKind::kOptionList;
  ItemBehaviour& rows = list->descriptor->behaviour;
  rows.options = [](const ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    uint64_t index = 0;
    // An option's value is the drive's index in UsbVolumes(), and the commit handler gets that
    // number back.
    for (const UsbDrive& drive : UsbVolumes()) options.options.push_back({drive.label, index++});
    return options;
  };
  // Eight zero bytes are a 64-bit 0, the option value of the first drive.
  rows.text = [](const ItemDescriptor&) { return std::optional<Bytes>(Bytes(8, 0)); };
  rows.commit = [&close](ItemDescriptor&, const WidgetEventData* data) {
    // An event without data or with an index past the list is ignored, and the dialog stays open.
    if (data != nullptr && data->number < UsbVolumes().size()) close(data->number);
  };
  const auto cancelled = [&close](ItemDescriptor&) {
    close(std::nullopt);
    return true;
  };
  rows.cancel = cancelled;
  // Cancelling works the same whether the list or the page itself receives it.
  root.descriptor->behaviour.cancel = cancelled;
  cancel->descriptor->behaviour.commit = [&close](ItemDescriptor&, const WidgetEventData*) { close(std::nullopt); };
  ApplyStyleTable(root, kDriveStyles);
  RunBox(root, list->descriptor.get(), [] { toolkit::GetUiApp().RunModalLoop(); });
  // Destroys the handlers that refer to `chosen` and `close`, and lets the next capture start.
  capture.dialog.reset();
  return chosen;
}

void SaveToDrive(const UsbDrive& drive) {
  CaptureState& capture = Capture();
  efi::Time now{};
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) (void)runtime->get_time(&now, nullptr);
  const std::u16string name = CaptureFileName(drive.prefix, now);
  // Stays in place when there are no pixels or the BMP cannot be allocated, so both cases end in
  // the no-space notice below.
  Status status = Status::kOutOfResources;
  if (!capture.pixels.empty() && capture.width != 0 && capture.height != 0) {
    if (const auto bmp = MakeBmpFile(capture.pixels.data(), capture.width, capture.height, capture.row_bytes)) {
      // The chosen drive enters only through its prefix at the front of `name`; the call itself
      // gets the whole volume scan.
      status = WriteNewFile(UsbVolumeScan(), name, bmp->view());
    }
  }
  // Tested before the general error check, which would otherwise catch this status and show the
  // no-space text.
  if (status == Status::kNotFound) {
    ShowNotice(strings::kScreenCaptureFailed, OwnText(strings::kScreenCaptureNtfs));
    return;
  }
  if (IsError(status)) {
    ShowNotice(strings::kScreenCaptureFailed, OwnText(strings::kScreenCaptureNoSpace));
    return;
  }
  char line[96];
  snprintf(line, sizeof line, "kova-setup: screenshot %ux%u written\n", capture.width, capture.height);
  DebugLog(line);
  ShowNotice(strings::kScreenCaptureDone, OwnText(strings::kScreenCaptureSavedIn) + u" " + name);
}

}  // namespace

std::optional<PoolBuffer> MakeBmpFile(const uint8_t* pixels, uint32_t width, uint32_t height, size_t row_bytes) {
  // Widening before the multiplication keeps it out of 32-bit arithmetic. 1024 x 768 gives 3145728
  // bytes of pixels and a file of 3145782.
  const size_t pixel_bytes = static_cast<size_t>(width) * height * 4;
  auto buffer = PoolBuffer::Allocate(kBmpHeaderSize + pixel_bytes);
  if (!buffer) return std::nullopt;
  const MutableByteView file = buffer->bytes();
  // Header fields that are not written below must read as zero, among them the compression field,
  // where 0 means plain pixels.
  std::memset(file.data(), 0, kBmpHeaderSize);
  file[0] = 'B';
  file[1] = 'M';
  PutLe(file, 2, static_cast<uint32_t>(file.size()), 4);
  PutLe(file, 10, kBmpHeaderSize, 4);
  PutLe(file, 14, kInfoHeaderSize, 4);
  PutLe(file, 18, width, 4);
  PutLe(file, 22, height, 4);  // positive: the rows go from the bottom up
  PutLe(file, 26, 1, 2);
  PutLe(file, 28, 32, 2);
  PutLe(file, 34, static_cast<uint32_t>(pixel_bytes), 4);
  uint8_t* out = file.data() + kBmpHeaderSize;
  // Starts at the last screen row, as a positive height demands: with 768 rows, row 767 is copied
  // first. Only width * 4 bytes of each row are taken, which drops the bitmap's padding, and
  // 4-byte pixels need no padding of their own in a BMP.
  for (uint32_t row = height; row > 0; --row) {
    std::memcpy(out, pixels + (row - 1) * row_bytes, static_cast<size_t>(width) * 4);
    out += static_cast<size_t>(width) * 4;
  }
  return buffer;
}

std::u16string CaptureFileName(std::u16string_view prefix, const efi::Time& time) {
  // The year is written as its distance from 2000: 7 March 2025, 09:05:02 gives the prefix
  // followed by 250307090502.BMP.
  std::u16string name = Sprintf(u"%s%02d%02d%02d%02d%02d%02d.BMP", prefix, static_cast<int>(time.year) - 2000,
                                time.month, time.day, time.hour, time.minute, time.second);
  // The name has room for 99 characters, as the file systems of sticks take.
  if (name.size() > kMostNameLength) name.resize(kMostNameLength);
  return name;
}

void CaptureScreen() {
  CaptureState& capture = Capture();
  // The notice and the dialog run modal loops in which the capture key can arrive again; a nested
  // call would replace the pixels and the drive list still in use.
  if (capture.busy || capture.dialog) return;
  if (IsError(EnumerateUsbVolumes())) {
    FreeUsbVolumeList();
    capture.busy = true;
    ShowNotice(strings::kScreenCaptureFailed, OwnText(strings::kScreenCaptureNoDrive));
    capture.busy = false;
    return;
  }
  const SkBitmap& screen = toolkit::GetRenderManager().screen_bitmap();
  capture.width = static_cast<uint32_t>(screen.width());
  capture.height = static_cast<uint32_t>(screen.height());
  capture.row_bytes = screen.rowBytes();
  const auto* pixels = static_cast<const uint8_t*>(screen.getPixels());
  if (pixels == nullptr) {
    FreeUsbVolumeList();
    return;
  }
  // The previous picture goes first, so two screen-sized buffers are not held at once.
  capture.pixels.Reset();
  auto copy = PoolBuffer::Allocate(capture.row_bytes * capture.height);
  if (!copy) {
    FreeUsbVolumeList();
    ShowNotice(strings::kScreenCaptureFailed, OwnText(strings::kScreenCaptureNoSpace));
    return;
  }
  // Copied before the dialog opens, since the dialog is drawn on the same screen and would end up
  // in the picture.
  std::memcpy(copy->data(), pixels, copy->size());
  capture.pixels = std::move(*copy);
  const std::optional<size_t> drive = ChooseDrive();
  // SaveToDrive gets a reference into the volume list, so the list may be released only after it
  // returns.
  if (drive && *drive < UsbVolumes().size()) SaveToDrive(UsbVolumes()[*drive]);
  FreeUsbVolumeList();
}

void FreeScreenCapture() {
  CaptureState& capture = Capture();
  capture.pixels.Reset();
  capture.dialog.reset();
}

// Null unless the drive dialog is open.
ItemNode* DriveSelectRoot() { return Capture().dialog.get(); }

}  // namespace kova::gui
