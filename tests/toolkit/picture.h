#pragma once
// Reference pictures of the screen: PNG files in pictures/ beside the tests, compared pixel by pixel with what the
// test drew. A picture that differs (or is missing) leaves the actual picture and a difference picture (binary PPM)
// in build/test-artifacts/pictures/<name>/ (or under $KOVA_TEST_ARTIFACTS). KOVA_UPDATE_PICTURES=1 writes the actual
// picture as pictures/<name>.ppm instead, to be turned into the new reference PNG with any converter.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/core/geometry.h"

namespace kova::toolkit::test {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
};

bool WritePpm(const std::string& path, const Picture& picture);
// The result of comparing the actual picture with the reference of that name: empty when they match (within a small
// tolerance per channel), else what differs and where the pictures were left.
std::string CompareWithReference(const Picture& actual, const std::string& name, const std::vector<Rect>& masked);

}  // namespace kova::toolkit::test
