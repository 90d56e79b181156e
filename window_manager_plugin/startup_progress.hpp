#pragma once
// How far the start-up task has come, shared with the exit handler: until the windows have been
// restored, the session in memory is not the user's session, and saving it would overwrite the file
// with an empty one.
#include <atomic>

namespace window_manager_plugin {

struct StartupProgress {
    std::atomic<bool> windows_restored{false};
};

}  // namespace window_manager_plugin
