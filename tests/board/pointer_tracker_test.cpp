#include "board/pointer_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace kova::board {
namespace {

using efi::PointerStateCode;

TEST(PointerReport, TabletAndMousePacketsDecodeByTheirLayouts) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    PointerKind kind;
    Bytes packet;
    std::optional<PointerReport> report;
  } cases[] = {
      {PointerKind::kTablet, {0x01, 0x34, 0x12, 0xFF, 0x7F, 0x00, 0, 0}, PointerReport{1, 0x1234, 0x7FFF, 0}},
      {PointerKind::kTablet, {0x02, 0x00, 0x00, 0x00, 0x40, 0xFF}, PointerReport{2, 0, 0x4000, -1}},
      {PointerKind::kTablet, {0x00, 0xFF, 0xFF, 0x00, 0x00}, PointerReport{0, 0x7FFF, 0, 0}},  // clamped
      {PointerKind::kTablet, {0x00, 0x10, 0x00, 0x20}, std::nullopt},                          // short
      {PointerKind::kMouse, {0x04, 0xFE, 0x05, 0x01}, PointerReport{4, -2, 5, 1}},
      {PointerKind::kMouse, {0x00, 0x03, 0xFD}, PointerReport{0, 3, -3, 0}},  // boot protocol: no wheel
      {PointerKind::kMouse, {0x00, 0x03}, std::nullopt},
      {PointerKind::kMouse, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePointerReport(c.kind, c.packet), c.report);
}

TEST(PointerTracker, TabletPositionsScaleIntoTheRange) {
  PointerTracker tracker;
  tracker.SetRange({0, 0, 1024, 768});
  tracker.Apply(PointerKind::kTablet, {0, 0, 0, 0});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(0, 0));
  tracker.Apply(PointerKind::kTablet, {0, kTabletMaximum, kTabletMaximum, 0});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(1023, 767));
  tracker.Apply(PointerKind::kTablet, {0, 0x4000, 0x4000, 0});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(511, 383));
}

TEST(PointerTracker, MouseMovementIsClampedToTheRange) {
  PointerTracker tracker;
  tracker.SetRange({0, 0, 100, 50});
  tracker.Apply(PointerKind::kMouse, {0, -127, -127, 0});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(0, 0));
  tracker.Apply(PointerKind::kMouse, {0, 30, 20, 0});
  tracker.Apply(PointerKind::kMouse, {0, 127, 127, 0});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(99, 49));
  // A smaller range pulls the position in with it.
  tracker.SetRange({0, 0, 10, 10});
  EXPECT_EQ(std::pair(tracker.x(), tracker.y()), std::pair(9, 9));
}

std::vector<PointerStateCode> Drain(PointerTracker& tracker, int reads) {
  std::vector<PointerStateCode> codes;
  for (int i = 0; i < reads; ++i) codes.push_back(tracker.TakeState());
  return codes;
}

TEST(PointerTracker, EveryButtonChangeAndWheelTurnIsOneCodeInOrder) {
  using C = PointerStateCode;
  const struct {
    std::vector<PointerReport> reports;
    std::vector<C> codes;
  } cases[] = {
      // A click whose press and release both arrive before the next read is still a press and a release.
      {{{kLeftButton, 0, 0, 0}, {0, 0, 0, 0}}, {C::kLeftButton, C::kNone, C::kNone}},
      {{{kRightButton, 0, 0, 0}}, {C::kRightButton, C::kRightButton}},  // held: stays
      {{{kThirdButton, 0, 0, 0}, {0, 0, 0, 0}}, {C::kThirdButton, C::kNone}},
      {{{0, 0, 0, 1}}, {C::kWheelUp, C::kNone, C::kNone}},
      {{{0, 0, 0, -2}}, {C::kWheelDown, C::kNone}},
      // A turn while the left button is held comes back to the held button.
      {{{kLeftButton, 0, 0, 0}, {kLeftButton, 0, 0, -1}}, {C::kLeftButton, C::kWheelDown, C::kLeftButton}},
      // Left wins over right when both are held.
      {{{kLeftButton | kRightButton, 0, 0, 0}}, {C::kLeftButton}},
      // Movement alone changes no code.
      {{{0, 100, 100, 0}, {0, 200, 200, 0}}, {C::kNone}},
  };
  for (const auto& c : cases) {
    PointerTracker tracker;
    for (const PointerReport& report : c.reports) tracker.Apply(PointerKind::kTablet, report);
    EXPECT_EQ(Drain(tracker, static_cast<int>(c.codes.size())), c.codes);
  }
}

TEST(PointerTracker, AReaderFarBehindKeepsTheLatestChanges) {
  PointerTracker tracker;
  for (int i = 0; i <= 40; ++i) tracker.Apply(PointerKind::kTablet, {static_cast<uint8_t>(i % 2), 0, 0, 0});
  // The last change was the release: after at most the queue's length of reads that is what remains.
  std::vector<PointerStateCode> codes = Drain(tracker, 16);
  EXPECT_EQ(codes.back(), PointerStateCode::kNone);
  EXPECT_EQ(tracker.TakeState(), PointerStateCode::kNone);
  tracker.Apply(PointerKind::kTablet, {kLeftButton, 0, 0, 0});
  tracker.DropPending();
  EXPECT_EQ(tracker.TakeState(), PointerStateCode::kLeftButton);  // what is held is no pending code
}

}  // namespace
}  // namespace kova::board
