#pragma once
// The start-up task: self-update, cache initialisation, window restore, splash release, strictly one after
// another, every stage run whatever the previous one returned; only an installed update, which ends the
// process, ends the start-up after the first stage.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "support/async/runtime.hpp"

namespace window_manager_plugin {

namespace app_cache {
class VersionManager;
}
namespace window_manager {
class WindowManager;
}
struct SplashScreen;
struct StartupProgress;

struct StartupStage {
    std::string name;
    std::function<sirm::async::Task<void>()> run;
};

// Runs the stages in order; a stage that ends with an exception is logged as an ERROR naming the stage
// and the next stage runs all the same.
sirm::async::Task<void> run_stages(std::vector<StartupStage> stages);

// Starts the start-up task. The program spawns it detached on the async runtime; nothing waits for it.
using StartupLauncher = std::function<void(sirm::async::Task<void> task)>;
void spawn_startup_task(sirm::async::Task<void> task);

sirm::async::Task<void> run_plugin_setup(shell::AppHandle app,
                                         std::shared_ptr<app_cache::VersionManager> version_manager,
                                         std::shared_ptr<window_manager::WindowManager> window_manager,
                                         std::shared_ptr<SplashScreen> splash,
                                         std::shared_ptr<StartupProgress> progress);

}  // namespace window_manager_plugin
