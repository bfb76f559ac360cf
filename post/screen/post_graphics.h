#pragma once
// The graphics side of POST: BMP and JPEG images drawn on the Graphics Output screen at a placement code, the mode
// nearest a wanted size, whole-screen captures, the progress bar, the bounding box of the drawn logo with its 24-bit
// BMP copy, and the boot graphics table that tells the operating system where the logo stands.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/acpi.h"
#include "platform/efi/graphics_output.h"
#include "platform/pool.h"

namespace kova::post {

// Where an image goes: the display attributes of the firmware's badging interface.
enum class Placement : uint32_t {
  kLeftTop = 0,
  kCentreTop = 1,
  kRightTop = 2,
  kCentreRight = 3,
  kRightBottom = 4,
  kCentreBottom = 5,
  kLeftBottom = 6,
  kCentreLeft = 7,
  kCentre = 8,
  kCustom = 9,
};

struct Point {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The top-left corner of a w x h image on a W x H screen; codes past 8 are custom positions.
Point PlaceImage(uint32_t code, Size screen, Size image, int64_t dx, int64_t dy);

struct Rect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
};

// The state of the logo being drawn.
struct LogoState {
  uint8_t counter = 0;  // nonzero while a logo is drawn: each image drawn grows the box
  Rect box;
  bool native_mode = true;  // images are scaled into the monitor's native mode, and the boot graphics table is made
  Size screen;              // the screen when the last image was drawn
};
LogoState& GetLogoState();

// The POST progress bar.
struct ProgressBarState {
  uint64_t x = 0;
  uint64_t y = 0;
  uint64_t used_width = 0;  // steps x step width
  uint64_t height = 0;
  efi::BltPixel background{};
  efi::BltPixel fill{};
  efi::BltPixel frame{};
  uint64_t step_width = 0;
  uint64_t filled_width = 0;
  bool drawn_on_logo = false;
  bool active = false;
};
ProgressBarState& GetProgressBar();
// Starts a bar of `steps` steps; kInvalidParameter for no steps or an empty bar.
Status StartProgressBar(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps);
// Advances the bar by one step and draws it, only while the logo screen is up.
void DrawProgressBar();

// The display in use, and whether the quiet-boot logo is on it.
struct PostGraphics {
  efi::GraphicsOutputProtocol* gop = nullptr;
  bool logo_screen_active = false;
};
PostGraphics& GetPostGraphics();

// Finds the Graphics Output of a display handle (one with a device path); null when there is none.
efi::GraphicsOutputProtocol* LocateGop();
std::optional<Size> GetScreenResolution();

// Decodes a BMP or JPEG and draws it. kUnsupported without a display or for another format; an image that does not
// fit the screen (and is neither scaled nor given a mode) is not drawn, with success.
Status DrawImage(ByteView image, uint32_t placement, int64_t dx, int64_t dy, bool first_of_logo, Size* drawn = nullptr);
// Draws an image as the logo stage draws the large-screen logo: at the centre bottom, as part of a logo, with the
// native-mode switch cleared (no scaling) for the call; both are put back afterwards.
Status DrawLargeScreenImage(ByteView image);
// Draws pixels clipped to the screen and grows the logo box while a logo is drawn.
void DrawBltAtPlacement(const efi::BltPixel* pixels, uint32_t placement, Size size, int64_t dx, int64_t dy,
                        uint32_t row_pixels);
// Switches to the mode nearest the size (on a tie the later mode); kNotFound without a display or mode.
Status PickNearestGopMode(Size wanted);
// The index of that mode among the sizes, for the choice alone.
std::optional<uint32_t> NearestMode(const std::vector<std::optional<Size>>& modes, Size wanted);

struct ScreenCapture {
  PoolBuffer pixels;
  Size size;
};
// The first mode 1024 pixels wide, the size of setup.
void SetDisplayMode1024();

// The whole screen, while the logo screen is up.
std::optional<ScreenCapture> CaptureGopScreen();
// Puts captured pixels back (switching to their mode when needed).
void PutScreenBack(const ScreenCapture& capture);
// A video fill, only while the logo screen is up.
void FillScreenRect(uint64_t x, uint64_t y, uint64_t width, uint64_t height, efi::BltPixel colour);
void BlackGraphicsScreen();

// The 24-bit BMP of the data model: 54-byte header, rows bottom up, each padded to 4 bytes, in a zero-filled buffer
// of at least 4 MiB.
std::optional<PoolBuffer> BuildLogoBmp(const efi::BltPixel* pixels, Size size);
// The logo box captured from the screen as that BMP.
std::optional<PoolBuffer> CaptureLogoAsBmp();
efi::AcpiBgrt BuildBgrtTable(uint64_t image_address, uint32_t x, uint32_t y, bool displayed);
// Installs the table for the bitmap; a failure keeps the table installed before.
Status InstallBgrt(PoolBuffer bmp, uint32_t x, uint32_t y, bool displayed);

}  // namespace kova::post
