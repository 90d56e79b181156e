// Saved window geometry brought within the monitors at restore.
#include "window_manager_plugin/window_manager/saved_geometry.hpp"

#include <gtest/gtest.h>

namespace wm = window_manager_plugin::window_manager;

namespace {

// Two monitors side by side: a primary 1920 x 1080 (panel of 40 at the top) and a 2560 x 1440 right of it.
const std::vector<shell::Monitor> kDesktop = {
    {.name = "A", .position = {0, 0}, .size = {1920, 1080}, .work_area_position = {0, 40},
     .work_area_size = {1920, 1040}, .scale_factor = 1.0, .primary = true},
    {.name = "B", .position = {1920, 0}, .size = {2560, 1440}, .work_area_position = {1920, 0},
     .work_area_size = {2560, 1440}, .scale_factor = 1.0, .primary = false},
};

// Only the geometry varies between cases; the id and the single tab are fixed fillers. The
// argument order is width, height, x, y, while ScreenRect lists x and y first.
wm::WindowConfig window_at(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
    return wm::WindowConfig{.id = "w",
                            .active_tab_id = "t",
                            .first_tab = {"t", sirm::url::Url::parse("http://localhost/app/").value()},
                            .further_tabs = {},
                            .width = width,
                            .height = height,
                            .x = x,
                            .y = y};
}

}  // namespace

// Size comes first, then place: each side is clamped by itself, and a window is moved only if none
// of it would show on a monitor. Centring uses the primary's work area: an 800 x 600 window gets x
// = (1920 - 800) / 2 = 560 and y = 40 + (1040 - 600) / 2 = 260.
TEST(SavedGeometry, SizeIsClampedToTheLargestWorkAreaAndOffScreenWindowsMoveOntoThePrimary) {
    struct Case {
        const char* name;
        wm::WindowConfig saved;
        wm::ScreenRect expected;
        bool changed;
    };
    // The right edge of the desktop is 1920 + 2560 = 4480, which is exclusive, so x = 4479 still
    // shows one column. In the last case 2560 x 1440 exceeds the primary's work area; centring
    // would give x = -320, so the window starts at that area's corner instead.
    const Case cases[] = {
        {"fits, unchanged", window_at(900, 600, 40, 40), {40, 40, 900, 600}, false},
        {"on the second monitor", window_at(2400, 1400, 2000, 10), {2000, 10, 2400, 1400}, false},
        {"partly off the screen stays", window_at(900, 600, -800, -500), {-800, -500, 900, 600}, false},
        {"huge: the largest work area", window_at(1000000, 1000000, 0, 0), {0, 0, 2560, 1440}, true},
        {"the largest values", window_at(4294967295u, 4294967295u, 0, 0), {0, 0, 2560, 1440}, true},
        {"each side alone", window_at(3000, 500, 0, 0), {0, 0, 2560, 500}, true},
        {"tiny: the minimum", window_at(0, 1, 10, 10), {10, 10, wm::kMinimumWindowWidth, wm::kMinimumWindowHeight}, true},
        {"far right: centred on the primary", window_at(800, 600, 100000, 100), {560, 260, 800, 600}, true},
        {"far above and left", window_at(800, 600, INT32_MIN, INT32_MIN), {560, 260, 800, 600}, true},
        {"just past the right edge", window_at(800, 600, 4480, 0), {560, 260, 800, 600}, true},
        {"one pixel on the screen stays", window_at(800, 600, 4479, 0), {4479, 0, 800, 600}, false},
        {"huge and off-screen: at the primary's work area", window_at(9000, 9000, -20000, 0), {0, 40, 2560, 1440}, true},
    };
    const auto areas = wm::monitor_areas(kDesktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fit changes its argument in place, so it works on a copy.
        wm::WindowConfig config = c.saved;
        EXPECT_EQ(wm::fit_to_monitors(config, areas), c.changed);
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ((wm::ScreenRect{config.x, config.y, config.width, config.height}), c.expected);
    }
}

TEST(SavedGeometry, MonitorsCountInLogicalPixelsAndWithoutAPrimaryTheFirstIsHome) {
    // A 3840 x 2160 panel at scale 2 offers 1920 x 1080 logical pixels.
    const std::vector<shell::Monitor> hidpi = {
        {.name = "", .position = {3840, 0}, .size = {3840, 2160}, .work_area_position = {3840, 0},
         .work_area_size = {3840, 2160}, .scale_factor = 2.0, .primary = false},
        {.name = "", .position = {0, 0}, .size = {1024, 768}, .work_area_position = {0, 0},
         .work_area_size = {1024, 768}, .scale_factor = 1.0, .primary = false},
    };
    // The second panel begins at logical x = 3840 / 2 = 1920. The size is cut to 1920 x 1080, the
    // window still ends left of x = 0, and it fills its new home exactly, so the centring offset
    // is zero.
    wm::WindowConfig config = window_at(5000, 5000, -9000, -9000);
    EXPECT_TRUE(wm::fit_to_monitors(config, wm::monitor_areas(hidpi)));
    EXPECT_EQ((wm::ScreenRect{config.x, config.y, config.width, config.height}), (wm::ScreenRect{1920, 0, 1920, 1080}));

    // With no monitors known there is nothing to measure against: the oversized window keeps its
    // width and no change is reported.
    wm::WindowConfig untouched = window_at(5000, 5000, -9000, -9000);
    EXPECT_FALSE(wm::fit_to_monitors(untouched, {}));
    EXPECT_EQ(untouched.width, 5000u);
}
