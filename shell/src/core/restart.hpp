#pragma once

namespace shell::detail {

// Replaces the process with a fresh start of the file at the path the program was started from (after an
// update: the new version) with the process's own arguments; returns only on failure.
void restart_process();

}  // namespace shell::detail
