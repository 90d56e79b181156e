/*
 * Checks the arithmetic that turns a window's physical pixels into logical sizes and positions and
 * divides its area between a 40-high strip and the tabs below. Sizes and positions follow
 * different rounding rules, so their helpers are not interchangeable.
 */
#include "window_manager_plugin/window_manager/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace wm = window_manager_plugin::window_manager;

// 1001 / 2.0 is 500.5 and becomes 501. Halving the scale doubles the largest value past 32 bits,
// so it stays at the maximum instead of wrapping.
TEST(Layout, SizesRoundHalvesAwayFromZero) {
    struct Case { std::uint32_t physical; double scale; std::uint32_t logical; };
    const Case cases[] = {
        {1920, 1.5, 1280}, {1080, 1.5, 720}, {1001, 2.0, 501}, {601, 2.0, 301},
        {1000, 1.5, 667},  // 666.67
        {0, 2.0, 0},       {1, 2.0, 1},       {4294967295u, 0.5, 4294967295u},  // clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(wm::logical_size_rounded(c.physical, c.scale), c.logical) << c.physical << " / " << c.scale;
}

// The height is rounded before the strip is taken off: 1079 / 1.5 is 719.33, then 719 - 40 = 679.
// A height of 70 at scale 2 is 35, less than the strip, so the tabs get 0.
TEST(Layout, StripAndTabsShareTheWidthRoundedFromPhysicalPixels) {
    struct Case { shell::PhysicalSize inner; double scale; double width; double tab_height; };
    const Case cases[] = {
        {{1920, 1080}, 1.5, 1280, 680}, {{1001, 601}, 2.0, 501, 261}, {{1919, 1079}, 1.5, 1279, 679},
        {{800, 70}, 2.0, 400, 0},  // a window lower than the strip
    };
    for (const auto& c : cases) {
        const wm::WindowLayout layout = wm::window_layout(c.inner, c.scale);
        EXPECT_EQ(layout.bezel, (shell::LogicalRect{{0, 0}, {c.width, 40}})) << c.inner.width << " / " << c.scale;
        EXPECT_EQ(layout.tabs, (shell::LogicalRect{{0, 40}, {c.width, c.tab_height}})) << c.inner.width << " / " << c.scale;
    }
}

// -7 / 2.0 is -3.5 and becomes -3, where the rounding used for sizes would give -4.
TEST(Layout, PositionsCutTowardZero) {
    EXPECT_EQ(wm::logical_position(-7, 2.0), -3);
    EXPECT_EQ(wm::logical_position(15, 2.0), 7);
    EXPECT_EQ(wm::logical_position(-1, 1.5), 0);
    EXPECT_EQ(wm::logical_position(std::numeric_limits<std::int32_t>::min(), 0.5),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(wm::logical_position(std::numeric_limits<std::int32_t>::max(), 0.5),
              std::numeric_limits<std::int32_t>::max());
}

TEST(Layout, UnusableScaleCountsAsOne) {
    for (double scale : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(wm::logical_size_rounded(1001, scale), 1001u);
        EXPECT_EQ(wm::logical_position(-7, scale), -7);
    }
}

// The subtraction is unsigned, so 39 has to stop at 0 rather than wrap round.
TEST(Layout, TabsGetTheHeightBelowTheStrip) {
    EXPECT_EQ(wm::tab_height(720), 680u);
    EXPECT_EQ(wm::tab_height(40), 0u);
    EXPECT_EQ(wm::tab_height(39), 0u);
    EXPECT_EQ(wm::tab_height(0), 0u);
}
