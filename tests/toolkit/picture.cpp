/*
 * Checks a drawn picture against a stored PNG. The comparison decodes the reference into the same
 * 0xRRGGBB rows as the actual picture, walks both by one index, skips masked pixels and counts
 * those that differ beyond the tolerance. Only a non-zero count leads to the PPM writer and a
 * message. With the update variable set, the reference is not read at all.
 */
#include "tests/toolkit/picture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SkBitmap.h"
#include "toolkit/images/image_decoder.h"

namespace kova::toolkit::test {

namespace {

constexpr int kTolerance = 2;

std::string SourceFolder() { return KOVA_TOOLKIT_TESTS; }

// Left and top edges count as inside, right and bottom do not: a rectangle from 10 to 20 masks
// pixels 10 to 19.
bool Masked(const std::vector<Rect>& masked, int32_t x, int32_t y) {
  for (const Rect& r : masked) {
    if (static_cast<float>(x) >= r.left && static_cast<float>(x) < r.right && static_cast<float>(y) >= r.top &&
        static_cast<float>(y) < r.bottom) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool WritePpm(const std::string& path, const Picture& picture) {
  // Opening a stream creates no folders, so they must exist first. A failure here throws instead
  // of returning false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (const uint32_t p : picture.pixels) {
    // PPM wants red first: 0x123456 is written as the bytes 12, 34, 56 (hex).
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

std::string CompareWithReference(const Picture& actual, const std::string& name, const std::vector<Rect>& masked) {
  const std::string reference_path = SourceFolder() + "/pictures/" + name + ".png";
  // Only the first character is looked at, so "1" and "10" both switch updating on, "yes" does
  // not.
  if (const char* update = std::getenv("KOVA_UPDATE_PICTURES"); update != nullptr && update[0] == '1') {
    const std::string ppm = SourceFolder() + "/pictures/" + name + ".ppm";
    return WritePpm(ppm, actual) ? "" : "cannot write " + ppm;
  }
  std::ifstream in(reference_path, std::ios::binary);
  const Bytes data{std::istreambuf_iterator<char>(in), {}};
  Picture reference;
  if (const std::optional<SkBitmap> bitmap = DecodeImage(data)) {
    reference.width = bitmap->width();
    reference.height = bitmap->height();
    for (int32_t y = 0; y < reference.height; ++y) {
      for (int32_t x = 0; x < reference.width; ++x) reference.pixels.push_back(*bitmap->getAddr32(x, y) & 0xFFFFFF);
    }
  }
  // A copy, to take over the size; the loop below overwrites each pixel.
  Picture difference = actual;
  size_t differing = 0;
  const bool same_size = reference.width == actual.width && reference.height == actual.height;
  for (size_t i = 0; i < actual.pixels.size(); ++i) {
    const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(actual.width));
    const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(actual.width));
    bool differs = !same_size;
    // Testing same_size first also keeps the index within reference.pixels, which is empty when no
    // image was decoded. With unequal sizes the masks are ignored and every pixel differs.
    if (same_size && !Masked(masked, x, y)) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual.pixels[i] >> shift) & 0xFF);
        const int b = static_cast<int>((reference.pixels[i] >> shift) & 0xFF);
        differs |= std::abs(a - b) > kTolerance;
      }
    }
    differing += differs ? 1 : 0;
    // Differences in red over a dimmed copy of the actual picture.
    difference.pixels[i] = differs ? 0xFF0000 : (actual.pixels[i] >> 2) & 0x3F3F3F;
  }
  if (differing == 0) return "";
  const char* folder_variable = std::getenv("KOVA_TEST_ARTIFACTS");
  const std::string folder =
      (folder_variable != nullptr ? std::string(folder_variable) : SourceFolder() + "/../../build/test-artifacts") +
      "/pictures/" + name;
  WritePpm(folder + "/actual.ppm", actual);
  WritePpm(folder + "/difference.ppm", difference);
  return std::to_string(differing) + " pixels differ from " + reference_path +
         (same_size ? "" : " (missing or of another size)") + "; the actual picture and the difference are in " +
         folder;
}

}  // namespace kova::toolkit::test
