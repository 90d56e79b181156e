#pragma once
// The desktop's colour theme as a window sees it.
#include <cstdint>

namespace shell {

enum class Theme : std::uint8_t { Light, Dark };

}  // namespace shell
