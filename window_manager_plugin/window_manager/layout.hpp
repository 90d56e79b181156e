#pragma once
// Conversions between the physical pixels the platform reports and the logical pixels the window layout and
// the session file use, and the layout rule: a 40-pixel bezel strip on top, every tab below it.
#include <cstdint>

namespace window_manager_plugin::window_manager {

inline constexpr std::uint32_t kBezelHeight = 40;

// A scale factor that is not a positive finite number counts as 1.0.
[[nodiscard]] double usable_scale(double scale_factor);

// physical / scale, rounded to nearest with halves away from zero, clamped to 0..UINT32_MAX (sizes).
[[nodiscard]] std::uint32_t logical_size_rounded(std::uint32_t physical, double scale_factor);

// physical / scale, cut toward zero, clamped to 0..UINT32_MAX (the bezel's width at creation).
[[nodiscard]] std::uint32_t logical_size_truncated(std::uint32_t physical, double scale_factor);

// physical / scale, cut toward zero, clamped to the i32 range; a result that is not a number is 0 (positions).
[[nodiscard]] std::int32_t logical_position(std::int32_t physical, double scale_factor);

// The tab web views' height below the strip: height - 40, never below 0.
[[nodiscard]] constexpr std::uint32_t tab_height(std::uint32_t window_height) {
    return window_height < kBezelHeight ? 0 : window_height - kBezelHeight;
}

}  // namespace window_manager_plugin::window_manager
