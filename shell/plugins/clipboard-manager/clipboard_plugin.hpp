#pragma once
// The clipboard plugin: pages read and write the desktop clipboard's text.
#include "shell/plugin.hpp"

namespace shell::clipboard {

[[nodiscard]] Plugin make_plugin();

}  // namespace shell::clipboard
