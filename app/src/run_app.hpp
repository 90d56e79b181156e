#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {
struct AppContext;
}

namespace qelt_sirm {

// The program's seven plugins, in the order they are registered and so initialised: the logging plugin
// comes before the window-manager plugin, so that plugin's setup is logged.
[[nodiscard]] std::vector<shell::Plugin> program_plugins();

// Makes the application context; nothing when the built-in context could not be built.
using ContextFactory = std::function<std::optional<shell::AppContext>()>;

// Assembles the shell with the program's plugins and its setup hook, makes the context with
// `make_context` on a thread with an 8 MiB stack, then builds and runs the application. Returns the
// process's exit code; 101, with a message on standard error, for a failure before the loop runs.
[[nodiscard]] int run_app(const ContextFactory& make_context);

// The program itself: the above with the built-in context.
[[nodiscard]] int run_app();

}  // namespace qelt_sirm
