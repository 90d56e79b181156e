#pragma once
// The built-in frontend (the splash page), compressed and laid out at build time.
#include "shell/asset_table.hpp"

namespace sirm::config {

// Refers to constant program data; nothing is copied.
[[nodiscard]] shell::AssetTable frontend_asset_table();

}  // namespace sirm::config
