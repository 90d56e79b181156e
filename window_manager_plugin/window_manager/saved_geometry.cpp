/*
 * Converts monitor rectangles from physical to logical pixels and bounds a saved window against
 * them. The areas must come from monitor_areas, because fit_to_monitors compares them directly
 * with the config's logical values. Size is settled before position, since the overlap test and
 * the centring both use the clamped width and height. Sums are done in 64 bits and narrowed only
 * when stored in the config.
 */
#include "window_manager_plugin/window_manager/saved_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace window_manager_plugin::window_manager {
namespace {

// Rounds to the nearest pixel, halves away from zero: 2561 at scale 2 is 1280.5 and becomes 1281.
std::int64_t to_logical(double physical, double scale) { return std::llround(physical / scale); }

ScreenRect logical_rect(shell::PhysicalPosition position, shell::PhysicalSize size, double scale) {
    return {to_logical(position.x, scale), to_logical(position.y, scale), to_logical(size.width, scale),
            to_logical(size.height, scale)};
}

// The comparisons are strict, so rectangles that merely touch do not overlap: a window at x 1920
// is outside a monitor spanning 0 to 1920, while one at 1919 still counts as on it.
bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A length greater than the room starts at the room's own edge instead of before it. With start 0,
// room 1920 and length 1280 the result is 320.
std::int64_t centred(std::int64_t start, std::int64_t room, std::int64_t length) {
    return start + std::max<std::int64_t>(0, (room - length) / 2);
}

std::int32_t to_coordinate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<MonitorArea> monitor_areas(const std::vector<shell::Monitor>& monitors) {
    std::vector<MonitorArea> areas;
    areas.reserve(monitors.size());
    for (const shell::Monitor& monitor : monitors) {
        // A scale of zero or below cannot be divided by, so such a monitor is taken as unscaled.
        const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
        areas.push_back({logical_rect(monitor.position, monitor.size, scale),
                         logical_rect(monitor.work_area_position, monitor.work_area_size, scale), monitor.primary});
    }
    return areas;
}

bool fit_to_monitors(WindowConfig& config, const std::vector<MonitorArea>& monitors) {
    if (monitors.empty()) return false;
    const auto area_of = [](const MonitorArea& m) { return m.work_area.width * m.work_area.height; };
    const MonitorArea& largest =
        *std::max_element(monitors.begin(), monitors.end(),
                          [&](const MonitorArea& a, const MonitorArea& b) { return area_of(a) < area_of(b); });
    // The upper limit is raised to the minimum because std::clamp needs ordered limits: with room
    // 150 and minimum 200, every saved width becomes 200.
    const auto bound = [](std::uint32_t saved, std::int64_t room, std::uint32_t minimum) {
        const std::int64_t upper = std::max<std::int64_t>(room, minimum);
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(saved, minimum, upper));
    };
    const WindowConfig before = config;
    config.width = bound(config.width, largest.work_area.width, kMinimumWindowWidth);
    config.height = bound(config.height, largest.work_area.height, kMinimumWindowHeight);

    const ScreenRect window{config.x, config.y, config.width, config.height};
    // Tested against the full bounds, not the work area, so a window lying only under a reserved
    // screen edge keeps its place.
    const bool on_a_monitor = std::any_of(monitors.begin(), monitors.end(),
                                          [&](const MonitorArea& m) { return overlaps(window, m.bounds); });
    if (!on_a_monitor) {
        const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorArea& m) { return m.primary; });
        const ScreenRect& home = (primary != monitors.end() ? *primary : monitors.front()).work_area;
        config.x = to_coordinate(centred(home.x, home.width, config.width));
        config.y = to_coordinate(centred(home.y, home.height, config.height));
    }
    return config.width != before.width || config.height != before.height || config.x != before.x ||
           config.y != before.y;
}

}  // namespace window_manager_plugin::window_manager
