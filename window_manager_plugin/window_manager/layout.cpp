/*
 * Turns physical pixels into logical ones and splits a window into the bezel strip and the tab
 * area. Each division goes through usable_scale first, and each result is clamped before it
 * becomes an integer. Sizes are rounded, positions are truncated.
 */
#include "window_manager_plugin/window_manager/layout.hpp"

#include <cmath>
#include <limits>

namespace window_manager_plugin::window_manager {
namespace {

// The bounds are tested before the cast because converting a double outside the target range is
// undefined behaviour.
std::uint32_t clamp_to_u32(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    constexpr double max = std::numeric_limits<std::uint32_t>::max();
    return value >= max ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(value);
}

}  // namespace

double usable_scale(double scale_factor) {
    return std::isfinite(scale_factor) && scale_factor > 0.0 ? scale_factor : 1.0;
}

// For example, 1001 pixels at scale 2.0 give 500.5, which becomes 501.
std::uint32_t logical_size_rounded(std::uint32_t physical, double scale_factor) {
    // std::round rounds halves away from zero, which is the rule for sizes.
    return clamp_to_u32(std::round(static_cast<double>(physical) / usable_scale(scale_factor)));
}

// 1280 x 720 gives a 1280 x 40 bezel and tabs at y 40 that are 680 high; a height under 40 gives
// tabs of height 0.
WindowLayout window_layout(std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<double>(width);
    return {.bezel = {{0, 0}, {w, static_cast<double>(kBezelHeight)}},
            .tabs = {{0, static_cast<double>(kBezelHeight)}, {w, static_cast<double>(tab_height(height))}}};
}

WindowLayout window_layout(shell::PhysicalSize inner, double scale_factor) {
    return window_layout(logical_size_rounded(inner.width, scale_factor),
                         logical_size_rounded(inner.height, scale_factor));
}

// For example, -101 at scale 2.0 gives -50.5, which becomes -50.
std::int32_t logical_position(std::int32_t physical, double scale_factor) {
    const double value = std::trunc(static_cast<double>(physical) / usable_scale(scale_factor));
    if (std::isnan(value)) return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace window_manager_plugin::window_manager
