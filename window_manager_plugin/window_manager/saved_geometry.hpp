#pragma once
// Bounds for a window's saved size and position: a session file written on a larger desktop (or edited by
// hand) must not open a window that no monitor can show, or one too large to draw.
#include <cstdint>
#include <vector>

#include "shell/monitor.hpp"
#include "window_manager_plugin/window_manager/models.hpp"

namespace window_manager_plugin::window_manager {

// A restored window is never made smaller than this (logical pixels).
inline constexpr std::uint32_t kMinimumWindowWidth = 200;
inline constexpr std::uint32_t kMinimumWindowHeight = 120;

// A rectangle in logical pixels.
struct ScreenRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct MonitorArea {
    ScreenRect bounds;
    ScreenRect work_area;
    bool primary = false;
};

// The monitors in logical pixels (each divided by its own scale factor).
[[nodiscard]] std::vector<MonitorArea> monitor_areas(const std::vector<shell::Monitor>& monitors);

// Clamps the size to the largest work area (not below the minimum) and moves a window that lies wholly
// outside every monitor to the centre of the primary one's work area (the first monitor when none is
// primary). Without monitors nothing changes. Returns whether anything changed.
bool fit_to_monitors(WindowConfig& config, const std::vector<MonitorArea>& monitors);

}  // namespace window_manager_plugin::window_manager
