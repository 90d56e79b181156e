/*
 * Reads a tagged size out of a command's JSON arguments and gives it back in logical pixels.
 * Presence, shape, type tag, number types and range are checked in that order, and the first
 * failure ends the call with an error that names the command and the key.
 */
#include "geometry_json.hpp"

#include <cmath>

#include "shell/args.hpp"

namespace shell::detail {

sirm::Result<LogicalSize, Error> tagged_size_argument(std::string_view command, const nlohmann::json& args,
                                                     std::string_view key, double scale_factor) {
    const auto bad = [&](std::string_view reason) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, invalid_argument_text(command, key, reason)));
    };
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end()) return bad("missing");
    const nlohmann::json& value = *it;
    const auto type = value.is_object() ? value.find("type") : value.end();
    if (!value.is_object() || type == value.end() || !type->is_string()) {
        return bad("expected {type: \"Logical\" | \"Physical\", width, height}");
    }
    const bool physical = *type == "Physical";
    if (!physical && *type != "Logical") return bad("type must be \"Logical\" or \"Physical\"");
    const auto width = value.find("width");
    const auto height = value.find("height");
    if (width == value.end() || height == value.end() || !width->is_number() || !height->is_number()) {
        return bad("width and height must be numbers");
    }
    const double w = width->get<double>();
    const double h = height->get<double>();
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) return bad("width and height must not be negative");
    // A physical 800 x 600 at scale 2 becomes a logical 400 x 300. Logical sizes pass unchanged,
    // and a scale factor of zero or less counts as 1, which avoids dividing by it.
    const double scale = physical && scale_factor > 0 ? scale_factor : 1.0;
    return LogicalSize{w / scale, h / scale};
}

}  // namespace shell::detail
