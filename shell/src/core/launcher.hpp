#pragma once
// Starts a program from an argument vector (never through a shell), without waiting for it to end.
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "support/result/result.hpp"

namespace shell::detail {

// argv[0] is looked up on PATH. Fails when the program cannot be started.
sirm::Result<void, Error> spawn_detached(const std::vector<std::string>& argv);

// The desktop's default handler for a folder, file or URL: `xdg-open <target>`.
sirm::Result<void, Error> open_with_default_handler(const std::string& target);

}  // namespace shell::detail
