#pragma once

namespace qelt_sirm {

// Assembles the shell with the program's seven plugins, its logging and its setup hook, builds the
// built-in context on a thread with an 8 MiB stack, then builds and runs the application. Returns the
// process's exit code; 101 for a failure before the loop runs.
[[nodiscard]] int run_app();

}  // namespace qelt_sirm
