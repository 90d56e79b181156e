#pragma once
// Sizes, positions and monitors as pages receive them (physical pixels), and tagged sizes and positions
// as pages send them: {type: "Logical" | "Physical", width, height} / {type, x, y}.
#include <nlohmann/json.hpp>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/monitor.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

inline nlohmann::json size_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }
inline nlohmann::json position_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

inline nlohmann::json monitor_json(const Monitor& monitor) {
    return {{"name", monitor.name},
            {"size", size_json(monitor.size)},
            {"position", position_json(monitor.position)},
            {"workArea", {{"size", size_json(monitor.work_area_size)}, {"position", position_json(monitor.work_area_position)}}},
            {"scaleFactor", monitor.scale_factor}};
}

// A tagged size argument `key` of `command`, in logical pixels at `scale_factor`.
[[nodiscard]] sirm::Result<LogicalSize, Error> tagged_size_argument(std::string_view command,
                                                                   const nlohmann::json& args, std::string_view key,
                                                                   double scale_factor);

}  // namespace shell::detail
