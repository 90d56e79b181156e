#pragma once
// The process plugin: pages end or restart the program, always through the normal exit path (the Exit
// event reaches every plugin, so the session is saved).
#include "shell/plugin.hpp"

namespace shell::process {

[[nodiscard]] Plugin make_plugin();

}  // namespace shell::process
