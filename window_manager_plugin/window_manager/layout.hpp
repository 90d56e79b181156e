#pragma once
// Conversions between the physical pixels the platform reports and the logical pixels the window layout and
// the session file use, and the layout rule: a 40-pixel bezel strip on top, every tab below it.
#include <cstdint>

#include "shell/geometry.hpp"

namespace window_manager_plugin::window_manager {

inline constexpr std::uint32_t kBezelHeight = 40;

// A scale factor that is not a positive finite number counts as 1.0.
[[nodiscard]] double usable_scale(double scale_factor);

// physical / scale, rounded to nearest with halves away from zero, clamped to 0..UINT32_MAX (sizes).
[[nodiscard]] std::uint32_t logical_size_rounded(std::uint32_t physical, double scale_factor);

// physical / scale, cut toward zero, clamped to the i32 range; a result that is not a number is 0 (positions).
[[nodiscard]] std::int32_t logical_position(std::int32_t physical, double scale_factor);

// The tab web views' height below the strip: height - 40, never below 0.
[[nodiscard]] constexpr std::uint32_t tab_height(std::uint32_t window_height) {
    return window_height < kBezelHeight ? 0 : window_height - kBezelHeight;
}

// The rectangles of a window whose inner size is `width` x `height` logical pixels: the bezel strip at
// (0, 0), `width` x 40, and every tab web view at (0, 40), `width` x tab_height(`height`).
struct WindowLayout {
    shell::LogicalRect bezel;
    shell::LogicalRect tabs;
};
[[nodiscard]] WindowLayout window_layout(std::uint32_t width, std::uint32_t height);
// The same for an inner size in physical pixels, each side made logical with logical_size_rounded.
[[nodiscard]] WindowLayout window_layout(shell::PhysicalSize inner, double scale_factor);

}  // namespace window_manager_plugin::window_manager
