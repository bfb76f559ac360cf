// The toolkit's drawing figures, on a settings page of 15 rows (a label and a value each) in a list over a
// full-screen background picture, at 1024 x 768. toolkit_figures.py turns these into the project's figures:
//   toolkit_idle_pass        a loop pass with nothing changed; counters: blits, allocations
//   toolkit_focus_move       the focus moved one row down and back, each move painted and shown; counter:
//                            pixels_percent (of the screen blitted per move)
//   toolkit_full_repaint     every layer repainted and the whole screen composited and shown
//   toolkit_composite        the whole screen composited (layers unchanged)
//   toolkit_frame_copy       one copy of the frame's pixels
//   toolkit_list_100/1000    a list of that many rows built and laid out
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/efi/graphics_output.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_clock.h"

// Every allocation of the program is counted: an idle pass must make none.
namespace {
uint64_t allocations = 0;
}
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  ++allocations;
  return __libc_realloc(p, size);
}
}

namespace kova::toolkit {
namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kRows = 15;

class Clock final : public CClockSource {
 public:
  uint64_t ReadCounter() override { return ticks_ += 1000; }
  void StallMicroseconds(uint64_t microseconds) override { ticks_ += microseconds * 1000; }
  uint64_t ticks_ = 5'000'000'000;
};

// The display: block transfers land in memory and are counted.
struct Display {
  static Status EFIAPI Blt(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                           uint64_t sx, uint64_t sy, uint64_t dx, uint64_t dy, uint64_t width, uint64_t height,
                           uint64_t delta) {
    Display& d = *reinterpret_cast<Display*>(reinterpret_cast<char*>(self) - offsetof(Display, gop));
    if (operation != efi::BltOperation::kBufferToVideo) return Status::kUnsupported;
    if (delta == 0) delta = width * 4;
    ++d.blits;
    d.pixels += width * height;
    for (uint64_t row = 0; row < height; ++row) {
      std::memcpy(&d.frame[(dy + row) * kWidth + dx],
                  reinterpret_cast<const uint8_t*>(buffer) + (sy + row) * delta + sx * 4, width * 4);
    }
    return Status::kSuccess;
  }
  Display() {
    gop.blt = &Blt;
    gop.mode = &mode;
    mode.info = &info;
    mode.size_of_info = sizeof(info);
    info.horizontal_resolution = kWidth;
    info.vertical_resolution = kHeight;
    info.pixels_per_scan_line = kWidth;
    info.pixel_format = efi::PixelFormat::kBlueGreenRedReserved8BitPerColor;
    frame.resize(static_cast<size_t>(kWidth) * kHeight);
  }
  efi::GraphicsOutputProtocol gop{};
  efi::GraphicsOutputMode mode{};
  efi::GraphicsOutputModeInformation info{};
  std::vector<efi::BltPixel> frame;
  uint64_t blits = 0;
  uint64_t pixels = 0;
};

class Host final : public CUiHost {
 public:
  EngineAction KeyToAction(const KeyRecord& key) override { return static_cast<EngineAction>(key.scan_code); }
  void RunPassWork() override { GetUiApp().Stop(); }
};

Clock clock_source;
Display display;
Host host;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  SetClockSource(&clock_source);
  GetTscFrequency();
  GetScreenBlitter().Init(&display.gop, kWidth, kHeight);
  GetUiApp().SetHost(&host);
  GetDesktopElement().Build(kWidth, kHeight);
}

std::vector<AttributeNode>* Keep(std::vector<AttributeNode> list) {
  static std::vector<std::vector<AttributeNode>*> lists;
  lists.push_back(new std::vector<AttributeNode>(std::move(list)));
  return lists.back();
}

// A list of rows under the desktop, each a label and an edit box; returns the list and its value boxes.
Ref<CVerticalListContainer> MakeList(int rows, std::vector<CView*>* boxes, int32_t height) {
  CView* desktop = GetDesktopElement().desktop_view();
  Ref<CVerticalListContainer> list = MakeRef<CVerticalListContainer>(desktop);
  list->GetView()->SetBounds(60, 60, 900, height);
  static const std::vector<AttributeNode>* label_list =
      Keep({Attribute(attr::kWidth, 400), Attribute(attr::kHeight, 40), Attribute(attr::kTextColour, 0xFF9FA0A0),
            Attribute(attr::kFontSize, 18)});
  static const std::vector<AttributeNode>* box_list = Keep(
      {Attribute(attr::kX, 420), Attribute(attr::kY, 4), Attribute(attr::kWidth, 300), Attribute(attr::kHeight, 32),
       Attribute(attr::kDrawFill, 1), Attribute(attr::kDrawBorder, 1), Attribute(attr::kTextColour, 0xFFFFFFFF),
       Attribute(attr::kOutlineColourFirst + kLookFocused, 0xFFF2B700), Attribute(attr::kFontSize, 18)});
  for (int i = 0; i < rows; ++i) {
    const Ref<CTextLabel> row = MakeRef<CTextLabel>(list->GetContentView());
    row->SetProperties(*label_list);
    row->GetView()->SetWidth(880);
    row->SetValueKind(WidgetValueKind::kText);
    row->SetData(TextValue(u"CPU Core Ratio"));
    row->SetState(ControlState::kNormal);
    const Ref<CEditBox> box = MakeRef<CEditBox>(row->GetView());
    box->SetProperties(*box_list);
    box->SetValueRecord(NumericRange{5, 100, 1, NumberDisplay::kUnsignedDecimal});
    box->SetValueKind(WidgetValueKind::kU8);
    box->SetData(Bytes{static_cast<uint8_t>(10 + i)});
    box->SetFocusable(true);
    box->SetState(ControlState::kNormal);
    box->RegisterFocus();
    if (boxes != nullptr) boxes->push_back(box->GetView());
  }
  GetUpdateQueue().RunPending();
  return list;
}

// The settings page: a full-screen background picture and the 15 rows.
struct Page {
  Page() {
    Setup();
    CView* desktop = GetDesktopElement().desktop_view();
    desktop->SetBgColour(0xFF2B2C2D);
    background = CView::Create(desktop);
    background->SetBgColour(0xFF000000);  // beneath the picture: the layer is opaque
    background->SetBounds(0, 0, kWidth, kHeight);
    Bytes pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size() / 4; ++i) {
      const uint32_t argb = 0xFF000000 | static_cast<uint32_t>((i % kWidth) * 60 / kWidth) << 16 |
                            static_cast<uint32_t>((i / kWidth) * 60 / kHeight) << 8 | 0x30;
      std::memcpy(pixels.data() + i * 4, &argb, 4);
    }
    background->SetImageFromBuffer(pixels, {0xBE4C0001, 1, 1, {1}});
    background->ShowImage(true);
    list = MakeList(kRows, &boxes, kRows * 40);
    GetUiApp().SetKeyFocus(boxes[0]);
    Show();
  }
  ~Page() {
    CView* desktop = GetDesktopElement().desktop_view();
    desktop->RemoveChild(list->GetView());
    list.reset();
    desktop->RemoveChild(background.get());
    Show();
  }
  static void Show() {
    for (int i = 0; i < 4; ++i) GetUiApp().RunMainLoop();
  }
  Ref<CView> background;
  Ref<CVerticalListContainer> list;
  std::vector<CView*> boxes;
};

void toolkit_idle_pass(benchmark::State& state) {
  Page page;
  const uint64_t blits = display.blits, before = allocations;
  uint64_t passes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    GetUiApp().RunMainLoop();
    ++passes;
  }
  state.counters["blits"] = static_cast<double>(display.blits - blits) / static_cast<double>(passes);
  state.counters["allocations"] = static_cast<double>(allocations - before) / static_cast<double>(passes);
}
BENCHMARK(toolkit_idle_pass)->Unit(benchmark::kMicrosecond);

void toolkit_focus_move(benchmark::State& state) {
  Page page;
  uint64_t moves = 0;
  const uint64_t pixels = display.pixels;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    GetUiApp().SetKeyFocus(page.boxes[static_cast<size_t>((moves + 1) % 2)]);
    GetRenderManager().PaintAndComposite();
    ++moves;
  }
  state.counters["pixels_percent"] =
      100.0 * static_cast<double>(display.pixels - pixels) / static_cast<double>(moves) / (kWidth * kHeight);
}
BENCHMARK(toolkit_focus_move)->Unit(benchmark::kMicrosecond);

void toolkit_full_repaint(benchmark::State& state) {
  Page page;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    GetRenderManager().RepaintAll();
    GetRenderManager().PaintAndComposite();
  }
}
BENCHMARK(toolkit_full_repaint)->Unit(benchmark::kMicrosecond);

void toolkit_composite(benchmark::State& state) {
  Page page;
  const Rect screen = Rect::FromSize(0, 0, kWidth, kHeight);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    GetRenderManager().AddDirtyRect(screen);
    GetRenderManager().PaintAndComposite();
  }
}
BENCHMARK(toolkit_composite)->Unit(benchmark::kMicrosecond);

void toolkit_frame_copy(benchmark::State& state) {
  std::vector<uint32_t> from(static_cast<size_t>(kWidth) * kHeight, 0x2B2C2D), to(from.size());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(toolkit_frame_copy)->Unit(benchmark::kMicrosecond);

void ListOf(benchmark::State& state, int rows) {
  Setup();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    Ref<CVerticalListContainer> list = MakeList(rows, nullptr, 600);
    benchmark::DoNotOptimize(list->list_view()->GetHeight());
    state.PauseTiming();
    GetDesktopElement().desktop_view()->RemoveChild(list->GetView());
    list.reset();
    GetUiApp().ClearFocusGroups();
    state.ResumeTiming();
  }
}
void toolkit_list_100(benchmark::State& state) { ListOf(state, 100); }
void toolkit_list_1000(benchmark::State& state) { ListOf(state, 1000); }
BENCHMARK(toolkit_list_100)->Unit(benchmark::kMillisecond);
BENCHMARK(toolkit_list_1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova::toolkit
