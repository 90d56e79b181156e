#pragma once
// The log plugin: the logging facility as the shell's logging back end (a file in the per-user log
// folder and standard output), and the page's log calls.
#include "shell/plugin.hpp"
#include "support/log/init.hpp"

namespace shell::log {

// `settings.folder` is replaced by the app's log folder when the plugin starts.
[[nodiscard]] Plugin make_plugin(sirm::log::Settings settings = {});

}  // namespace shell::log
