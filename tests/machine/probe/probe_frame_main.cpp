// Draws the driver's probe frame on the host, for comparison with the machine's screen.
// Usage: kova_probe_frame OUT.ppm   (prints the frame's hash, as the driver logs it)

#include <cstdio>

#include "tests/machine/probe/probe_frame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.ppm\n", argv[0]);
    return 2;
  }
  SkBitmap frame;
  if (!kova::test::probe::DrawFrame(frame)) return 1;
  FILE* out = fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  fprintf(out, "P6\n%d %d\n255\n", frame.width(), frame.height());
  for (int y = 0; y < frame.height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(frame.getAddr(0, y));
    for (int x = 0; x < frame.width(); ++x) {
      const uint8_t* pixel = row + static_cast<size_t>(x) * 4;  // blue, green, red, alpha
      const uint8_t rgb[3] = {pixel[2], pixel[1], pixel[0]};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
  printf("%016llx\n", static_cast<unsigned long long>(kova::test::probe::FrameHash(frame)));
  return 0;
}
