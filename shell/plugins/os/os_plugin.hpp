#pragma once
// The os plugin: facts about the operating system for pages.
#include "shell/plugin.hpp"

namespace shell::os {

[[nodiscard]] Plugin make_plugin();

}  // namespace shell::os
