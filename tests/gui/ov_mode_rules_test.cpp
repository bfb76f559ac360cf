// The dashboard's rules that need no screen: where the preset buttons lead on each platform, what the memory-profile
// selector offers, and how dragged boot rows become "BootOrder".

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gui/pages/ov_mode_rules.h"

namespace kova::gui::ov_mode {
namespace {

constexpr PresetLimits kNone{};

TEST(OvModePresets, NextAndPreviousFollowThePlatformsLimits) {
  const PresetLimits status3 = LimitsFor(3, false, false);
  const PresetLimits cpu = LimitsFor(0, false, true);
  const PresetLimits variant = LimitsFor(1, true, false);
  const struct {
    PresetLimits limits;
    uint8_t from;
    uint8_t next;
    uint8_t previous;
  } cases[] = {
      // Four presets, no limits: "Customized" is never reached by the buttons.
      {kNone, 0, 1, 2},
      {kNone, 1, 2, 0},
      {kNone, 2, 0, 1},
      {kNone, 3, 0, 2},
      // Status nibble 3: limited and without power saving, so both ways land on "Normal".
      {status3, 0, 1, 1},
      {status3, 1, 1, 1},
      {status3, 2, 1, 1},
      // The processor test alone takes power saving away.
      {cpu, 1, 2, 2},
      {cpu, 2, 1, 1},
      // Nibble 1 with the top bit: limited, power saving kept.
      {variant, 0, 1, 1},
      {variant, 1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextPreset(c.from, 4, c.limits), c.next) << int{c.from};
    EXPECT_EQ(PreviousPreset(c.from, 4, c.limits), c.previous) << int{c.from};
  }
  // The one after "Normal" is "KOVA Optimal".
  EXPECT_EQ(NextPreset(kNormal, 4, kNone), kOptimal);
}

TEST(OvModePresets, LimitsComeFromTheStatusNibbleAndTopBit) {
  for (uint8_t nibble = 0; nibble < 16; ++nibble) {
    for (const bool top : {false, true}) {
      const PresetLimits limits = LimitsFor(nibble, top, false);
      EXPECT_EQ(limits.limited, (nibble == 1 && top) || (nibble >= 2 && nibble <= 5)) << int{nibble};
      EXPECT_EQ(limits.no_power_saving, nibble >= 3 && nibble <= 5) << int{nibble};
    }
  }
  EXPECT_EQ(ClampPreset(7, 4), 3);
  EXPECT_EQ(ClampPreset(2, 0), 0);
}

TEST(OvModeMemoryProfile, OptionsAndTheShownIndexFollowTheMask) {
  using enum ProfileOption;
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    uint8_t mask;
    std::vector<ProfileOption> options;
    uint8_t current;
    uint8_t shown;
  } cases[] = {
      {0, {kDisabled}, 0xFF, 0},
      {1, {kProfile1, kDisabled}, 0xFF, 1},
      {2, {kProfile2, kDisabled}, 0xFF, 1},
      {2, {kProfile2, kDisabled}, 0, 0},
      {3, {kProfile1, kProfile2, kDisabled}, 0xFF, 2},
      {3, {kProfile1, kProfile2, kDisabled}, 1, 1},
      // A current index past the list shows "Disabled".
      {1, {kProfile1, kDisabled}, 5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProfileOptions(c.mask), c.options) << int{c.mask};
    EXPECT_EQ(ShownProfileIndex(c.mask, c.current), c.shown) << int{c.mask};
    EXPECT_EQ(DisabledIndex(c.mask), c.options.size() - 1);
  }
}

TEST(OvModeBootPriority, RowsSkipHiddenAndEmptyEntriesAndTheOrderKeepsThemInPlace) {
  const std::set<uint16_t> hidden = {2};
  const auto shown = [&](uint16_t n) { return !hidden.contains(n); };
  const struct {
    std::vector<uint16_t> order;
    std::vector<uint16_t> rows;
    std::vector<uint16_t> dragged;
    std::vector<uint16_t> saved;
  } cases[] = {
      {{1, 2, 3}, {1, 3}, {3, 1}, {3, 2, 1}},
      {{0xFFFF, 4, 2, 5, 6}, {4, 5, 6}, {6, 4, 5}, {0xFFFF, 6, 2, 4, 5}},
      {{2, 7}, {7}, {7}, {2, 7}},
  };
  for (const auto& c : cases) {
    BootPriorityOrder order = BootPriorityOrder::From(c.order, shown);
    EXPECT_EQ(order.Rows(), c.rows);
    ASSERT_TRUE(order.Reorder(c.dragged));
    EXPECT_EQ(order.order(), c.saved);
    EXPECT_EQ(order.edited(), c.saved != c.order);
  }
}

TEST(OvModeBootPriority, MoreThanTenOptionsAndForeignOrdersAreHandled) {
  std::vector<uint16_t> order;
  for (uint16_t n = 0; n < 14; ++n) order.push_back(n);
  BootPriorityOrder boot = BootPriorityOrder::From(order, [](uint16_t n) { return n != 3; });
  std::vector<uint16_t> rows = boot.Rows();
  ASSERT_EQ(rows.size(), 13u);
  std::vector<uint16_t> reversed(rows.rbegin(), rows.rend());
  ASSERT_TRUE(boot.Reorder(reversed));
  EXPECT_EQ(boot.order()[3], 3);
  EXPECT_EQ(boot.order().front(), 13);
  EXPECT_EQ(boot.order().back(), 0);
  // Anything but a permutation of the rows is refused and changes nothing.
  const std::vector<uint16_t> before = boot.order();
  EXPECT_FALSE(boot.Reorder(std::vector<uint16_t>{1, 2}));
  std::vector<uint16_t> foreign = reversed;
  foreign[0] = 3;
  EXPECT_FALSE(boot.Reorder(foreign));
  EXPECT_EQ(boot.order(), before);
}

}  // namespace
}  // namespace kova::gui::ov_mode
