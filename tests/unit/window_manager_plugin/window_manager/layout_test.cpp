#include "window_manager_plugin/window_manager/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace wm = window_manager_plugin::window_manager;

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

TEST(Layout, StripWidthAndPositionsCutTowardZero) {
    EXPECT_EQ(wm::logical_size_truncated(1001, 2.0), 500u);
    EXPECT_EQ(wm::logical_size_truncated(1919, 1.5), 1279u);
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

TEST(Layout, TabsGetTheHeightBelowTheStrip) {
    EXPECT_EQ(wm::tab_height(720), 680u);
    EXPECT_EQ(wm::tab_height(40), 0u);
    EXPECT_EQ(wm::tab_height(39), 0u);
    EXPECT_EQ(wm::tab_height(0), 0u);
}
