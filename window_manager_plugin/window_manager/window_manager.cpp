/*
 * Ties window creation, the window registry and session saving together. The factory builds the
 * event channel, the registry and the snapshot provider, starts the save loop on them and gives
 * the sending end to the manager. Creating a window registers it under its id and then sends a
 * state event; restoring a session passes the saved windows through that same path one after the
 * other. The registry's mutex guards the map, and a closed or replaced window is taken out of the
 * map first and released after unlocking.
 */
#include "window_manager_plugin/window_manager/window_manager.hpp"

#include <chrono>
#include <utility>

#include "support/log/log.hpp"
#include "window_manager_plugin/window_manager/saved_geometry.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kWindowManagerTarget = "window_manager_plugin::window_manager::window_manager";

// A clock set before 1970 gives a negative count, and casting -1 to unsigned would yield
// 18446744073709551615, so such times become 0. The duration_cast drops fractions: 12.9 seconds
// count as 12.
std::uint64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

Snapshot get_all_window_states(WindowRegistry& registry) {
    SIRM_LOG_INFO(kWindowManagerTarget, "Getting state for all windows");
    Snapshot snapshot;
    {
        // Collecting takes each window's "state", "tabs" and its tabs' "current_url", never the UI thread.
        std::lock_guard lock(registry.mutex);
        snapshot.windows.reserve(registry.windows.size());
        // Each call locks that window's "state" and then its "tabs" while the registry is still
        // locked, so the order is registry, state, tabs. Code holding one of a window's locks must
        // not enter the registry, or two threads could wait on each other forever.
        for (const auto& [id, window] : registry.windows) snapshot.windows.push_back(window->save_window_state());
    }
    snapshot.last_saved = unix_seconds_now();
    return snapshot;
}

void on_window_closed(WindowRegistry& registry, const std::string& window_id) {
    std::shared_ptr<ManagedWindow> removed;
    {
        std::lock_guard lock(registry.mutex);
        SIRM_LOG_DEBUG(kWindowManagerTarget, "Closing window {} len {}", window_id, registry.windows.size());
        // An id that is not registered, for example because an earlier close removed it, leaves
        // the pointer empty and the reset below does nothing.
        if (auto it = registry.windows.find(window_id); it != registry.windows.end()) {
            // Moving the pointer out first keeps the erase from dropping the reference while the
            // lock is held.
            removed = std::move(it->second);
            registry.windows.erase(it);
        }
    }
    // The teardown waits for the UI thread, so it must not run under the registry's lock.
    removed.reset();
}

WindowManager::WindowManager(shell::AppHandle app, Url default_url, Url bezel_url, Url menu_url,
                             std::uint16_t port, std::shared_ptr<WindowRegistry> registry,
                             StateEventSender state_events, StateManager state_manager,
                             sirm::async::Runtime* runtime)
    : app_(std::move(app)),
      default_url_(std::move(default_url)),
      bezel_url_(std::move(bezel_url)),
      menu_url_(std::move(menu_url)),
      port_(port),
      registry_(std::move(registry)),
      state_events_(std::move(state_events)),
      state_manager_(std::move(state_manager)),
      runtime_(runtime) {}

std::shared_ptr<WindowManager> WindowManager::create(std::filesystem::path state_path, Url default_url,
                                                     Url bezel_url, Url menu_url, std::uint16_t port,
                                                     shell::AppHandle app, Options options) {
    sirm::async::Runtime* runtime = options.runtime ? options.runtime : &sirm::async::default_runtime();
    // The receiver goes to the save loop; the sender stays with the manager, which also hands it
    // to each window it creates, so events from both reach the same loop.
    auto [sender, receiver] = StateEventChannel::create(kStateEventCapacity);
    auto registry = std::make_shared<WindowRegistry>();
    // Captures the registry and not the manager, which does not exist yet. The strong reference
    // keeps the map alive for as long as the provider can be called.
    auto provider = std::make_shared<const SnapshotProvider>(
        [registry]() -> sirm::Result<Snapshot, WindowManagerError> { return get_all_window_states(*registry); });
    StateManager state_manager(std::move(state_path), std::move(provider));
    state_manager.listen_for_events(std::move(receiver), options.debounce, *runtime);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<WindowManager>(new WindowManager(std::move(app), std::move(default_url),
                                                            std::move(bezel_url), std::move(menu_url), port,
                                                            std::move(registry), std::move(sender),
                                                            std::move(state_manager), runtime));
}

// The caller gets shared ownership: a window closed meanwhile leaves the registry but lives on
// until the caller lets go of it.
sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError> WindowManager::get_window(
    const std::string& label) const {
    std::lock_guard lock(registry_->mutex);
    auto it = registry_->windows.find(label);
    if (it == registry_->windows.end()) return sirm::fail(WindowManagerError::window_not_found(label));
    return it->second;
}

sirm::async::Task<void> WindowManager::create_window(WindowConfig config) {
    // Copied because config is moved into the creation call, while the id is still needed for the
    // callback, the registry key and the event.
    const std::string id = config.id;
    // A strong pointer would form a cycle, with the registry owning the window, the window its
    // callback and the callback the registry. Once the registry is gone the callback does nothing.
    CloseCallback on_close = [weak = std::weak_ptr<WindowRegistry>(registry_), id] {
        if (auto registry = weak.lock()) on_window_closed(*registry, id);
    };
    // Arguments of a coroutine call inside co_await are named: g++ 12 destroys such temporaries twice.
    ManagedWindow::Settings settings{bezel_url_, menu_url_, port_};
    auto created = co_await ManagedWindow::create(app_, std::move(config), std::move(settings), std::move(on_close),
                                                  state_events_, *runtime_);
    if (!created) {
        SIRM_LOG_WARN(kWindowManagerTarget, "Failed to create window: {}", created.error().text());
        co_return;
    }
    std::shared_ptr<ManagedWindow> replaced;
    {
        std::lock_guard lock(registry_->mutex);
        SIRM_LOG_DEBUG(kWindowManagerTarget, "Created window: {}", id);
        // For a new id operator[] makes an empty slot, so the exchange returns null and the reset
        // below has no effect.
        std::shared_ptr<ManagedWindow>& slot = registry_->windows[id];
        replaced = std::exchange(slot, std::move(*created));
    }
    replaced.reset();  // a window registered under the same id is torn down outside the lock

    // Sent after registration, so a snapshot collected in response already contains the window.
    // The lock's scope has ended too: a std::mutex must not be held across co_await, since the
    // coroutine may resume on another thread.
    WindowStateEvent added = state_events::WindowAdded{id};
    auto sent = co_await state_events_.send(std::move(added));
    if (!sent) SIRM_LOG_WARN(kWindowManagerTarget, "Failed to send WindowAdded event: {}", sirm::async::to_string(sent.error()));
}

sirm::async::Task<void> WindowManager::restore_windows(sirm::Result<Snapshot, WindowManagerError> loaded) {
    std::uint32_t handed_to_creation = 0;
    if (!loaded) {
        SIRM_LOG_WARN(kWindowManagerTarget, "Failed to load state: {}", loaded.error().text());
    } else {
        // Asked once: the desktop does not change between the windows of one restore.
        auto monitors = app_.available_monitors();
        // A failed monitor query gives an empty list and does not stop the restore.
        const std::vector<MonitorArea> areas = monitors ? monitor_areas(*monitors) : std::vector<MonitorArea>{};
        for (WindowSnapshot& saved : loaded->windows) {
            SIRM_LOG_DEBUG(kWindowManagerTarget, "Restoring window {} from state", saved.id);
            auto config = window_config_from_snapshot(std::move(saved));
            if (!config) {
                SIRM_LOG_WARN(kWindowManagerTarget, "Failed to convert window snapshot to config: {}", config.error().text());
                continue;
            }
            if (fit_to_monitors(*config, areas)) {
                SIRM_LOG_INFO(kWindowManagerTarget, "Saved geometry of window {} brought onto the screen: {}x{} at ({}, {})",
                              config->id, config->width, config->height, config->x, config->y);
            }
            // Awaiting each creation before starting the next keeps the file's order.
            co_await create_window(std::move(*config));
            // Counts windows handed over, not windows opened, because create_window only logs its
            // failures. With three saved windows of which one fails to convert, the count is 2 and
            // no default window is added.
            ++handed_to_creation;
        }
        SIRM_LOG_DEBUG(kWindowManagerTarget, "Loaded state for {} windows", handed_to_creation);
    }
    // Reached with zero after a failed load, an empty session, or one where no snapshot could be
    // converted.
    if (handed_to_creation == 0) {
        SIRM_LOG_DEBUG(kWindowManagerTarget, "No windows found, creating default window");
        WindowConfig config = new_window_config(default_url_);
        co_await create_window(std::move(config));
    }
}

}  // namespace window_manager_plugin::window_manager
