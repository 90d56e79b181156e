/*
 * Runs one pass of the application's self-update: configure an updater, ask for a newer version,
 * then download and install it. The result is true only when an update was installed; having none
 * and failing both give false, with at most a debug line, so callers cannot tell them apart.
 */
#include "window_manager_plugin/app_updater.hpp"

#include "shell/plugins/updater/updater.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/log/log.hpp"

namespace window_manager_plugin {
namespace {

constexpr const char* kAppUpdaterTarget = "window_manager_plugin::app_updater";

}  // namespace

sirm::async::Task<bool> check_and_install_app_update(shell::AppHandle app, AppUpdateTarget target) {
    // Settings that do not read (no key, a malformed key, no endpoint) pass the stage over silently.
    auto builder = shell::updater::updater_builder_from_state(app);
    if (!builder) co_return false;
    // An empty path leaves the builder's own choice of executable in place, and likewise a missing
    // end_process its own way to restart.
    if (!target.executable.empty()) builder->executable(std::move(target.executable));
    if (target.end_process) builder->restart(std::move(target.end_process));
    auto built = builder->build();
    if (!built) co_return false;
    const shell::updater::Updater updater = std::move(built).value();

    // The check blocks, so it runs off the coroutine's thread. The lambda may refer to `updater`
    // because the coroutine frame keeps it while this waits.
    auto checked = co_await sirm::async::spawn_blocking([&updater] { return updater.check(); });
    if (!checked) {
        SIRM_LOG_DEBUG(kAppUpdaterTarget, "Error checking for updates: {}", checked.error().text());
        co_return false;
    }
    // Two layers: the result says whether the check worked, the optional inside it whether there
    // is an update.
    if (!checked->has_value()) {
        SIRM_LOG_DEBUG(kAppUpdaterTarget, "No updates available");
        co_return false;
    }
    const shell::updater::Update update = std::move(**checked);
    SIRM_LOG_DEBUG(kAppUpdaterTarget, "Found update: version {}, current version {}", sirm::semver::to_string(update.version),
                   sirm::semver::to_string(update.current_version));

    // Progress reports are dropped; only the end of the download is logged.
    auto installed = co_await sirm::async::spawn_blocking([&updater, &update] {
        return updater.download_and_install(
            update, [](std::size_t, std::optional<std::uint64_t>) {},
            [] { SIRM_LOG_DEBUG(kAppUpdaterTarget, "Download finished"); });
    });
    if (!installed) {
        SIRM_LOG_DEBUG(kAppUpdaterTarget, "Error installing update: {}", installed.error().text());
        co_return false;
    }
    co_return true;
}

// Passes on the other overload's task without being a coroutine itself.
sirm::async::Task<bool> check_and_install_app_update(shell::AppHandle app) {
    return check_and_install_app_update(std::move(app), AppUpdateTarget{});
}

}  // namespace window_manager_plugin
