#pragma once
// Sizes and positions. Logical pixels are what the program lays out in; physical pixels are device pixels
// (logical × scale factor). Window events report physical values.
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

namespace shell {

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct LogicalRect {
    LogicalPosition position;
    LogicalSize size;
    friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    friend bool operator==(const Color&, const Color&) = default;

    // "#RRGGBB" or "#RRGGBBAA" (hex digits in either case); nothing for any other text.
    static std::optional<Color> from_hex(std::string_view text);
};

}  // namespace shell
