#pragma once
// The default window icon: the product mark, 256 x 256 RGBA, generated at build time.
#include "shell/context.hpp"

namespace sirm::config {

// Refers to constant program data; nothing is copied.
[[nodiscard]] shell::RgbaImage default_window_icon();

}  // namespace sirm::config
