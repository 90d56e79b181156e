/*
 * Runs the slow part of the start-up as one coroutine made of named stages. run_plugin_setup runs
 * the self-update on its own first, and goes on to the other stages only when nothing was
 * installed. Stages return no value, so their results travel through shared objects: the installed
 * flag for the update, StartupProgress for the exit handler.
 */
#include "window_manager_plugin/startup_task.hpp"

#include <atomic>
#include <exception>

#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/version_manager.hpp"
#include "window_manager_plugin/app_updater.hpp"
#include "window_manager_plugin/splash_screen.hpp"
#include "window_manager_plugin/startup_progress.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin {
namespace {

constexpr const char* kStartupTarget = "window_manager_plugin";

sirm::async::Task<void> initialize_cache(std::shared_ptr<app_cache::VersionManager> version_manager) {
    auto initialized = co_await version_manager->initialize();
    if (!initialized) {
        SIRM_LOG_ERROR(kStartupTarget, "Failed to initialize app cache: {}", initialized.error().text());
    }
}

sirm::async::Task<void> restore_session(std::shared_ptr<window_manager::WindowManager> window_manager,
                                        std::shared_ptr<StartupProgress> progress) {
    auto loaded = window_manager->state_manager().load_window_state();
    co_await window_manager->restore_windows(std::move(loaded));
    // Reached only when both the load and the restore have finished without an exception.
    // Otherwise the flag stays false, and the exit handler does not write over the saved session.
    progress->windows_restored.store(true);
}

sirm::async::Task<void> self_update(shell::AppHandle app, std::shared_ptr<std::atomic<bool>> installed) {
    const bool ending = co_await check_and_install_app_update(std::move(app));
    // If the update check throws, this store is skipped; the flag keeps its initial false and the
    // start-up goes on.
    installed->store(ending);
}

// The release itself does not wait for anything; it is wrapped in a coroutine to fit the signature
// of a stage.
sirm::async::Task<void> release_splash(std::shared_ptr<SplashScreen> splash) {
    release_splash_screen(*splash);
    co_return;
}

}  // namespace

// Takes the vector by value so that the stages live in the coroutine's frame across its
// suspensions, whatever becomes of the caller's vector.
sirm::async::Task<void> run_stages(std::vector<StartupStage> stages) {
    for (StartupStage& stage : stages) {
        std::exception_ptr failure;
        try {
            co_await stage.run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // After logging, the loop moves on: an exception in the cache initialisation still
            // lets the windows be restored and the splash be closed.
            SIRM_LOG_ERROR(kStartupTarget, "Start-up stage {} failed: {}", stage.name,
                           sirm::async::describe_exception(failure));
        }
    }
}

void spawn_startup_task(sirm::async::Task<void> task) { sirm::async::spawn(std::move(task), "start-up"); }

sirm::async::Task<void> run_plugin_setup(shell::AppHandle app,
                                         std::shared_ptr<app_cache::VersionManager> version_manager,
                                         std::shared_ptr<window_manager::WindowManager> window_manager,
                                         std::shared_ptr<SplashScreen> splash,
                                         std::shared_ptr<StartupProgress> progress) {
    // A successful install ends the process: the rest of the start-up does not run then.
    auto installed = std::make_shared<std::atomic<bool>>(false);
    std::vector<StartupStage> update;
    // The lambda is not a coroutine itself. It passes copies of its captures to self_update, whose
    // parameters are taken by value, so the running task does not refer back to the lambda.
    update.push_back({"self-update", [app, installed]() -> sirm::async::Task<void> {
                          return self_update(app, installed);
                      }});
    co_await run_stages(std::move(update));
    // Read only after the update stage has been awaited, when the flag is final.
    if (installed->load()) co_return;

    std::vector<StartupStage> stages;
    stages.push_back({"cache initialisation", [version_manager]() -> sirm::async::Task<void> {
                          return initialize_cache(version_manager);
                      }});
    stages.push_back({"window restore", [window_manager, progress]() -> sirm::async::Task<void> {
                          return restore_session(window_manager, progress);
                      }});
    // Placed last so that the splash stays until the restore has ended, and still goes away when
    // the restore failed with an exception.
    stages.push_back({"splash release", [splash]() -> sirm::async::Task<void> {
                          return release_splash(splash);
                      }});
    co_await run_stages(std::move(stages));
}

}  // namespace window_manager_plugin
