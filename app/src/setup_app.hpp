#pragma once
#include <string>

#include "shell/app_handle.hpp"
#include "support/result/result.hpp"

namespace qelt_sirm {

// The application setup hook, run once at the loop's Ready: logs the start, installs the menu and its
// handler. A menu that cannot be installed fails the start.
[[nodiscard]] sirm::Result<void, std::string> setup_app(const shell::AppHandle& app);

}  // namespace qelt_sirm
