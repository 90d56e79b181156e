#pragma once

namespace shell::detail {

// Replaces the process with a fresh start of its own executable and arguments; returns only on failure.
void restart_process();

}  // namespace shell::detail
