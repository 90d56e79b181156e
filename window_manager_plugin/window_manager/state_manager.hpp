#pragma once
// Keeps "window-state.json" in step with the open windows: a background loop writes the whole session a
// quiet period after the last change notice (the debounced save), the exit save writes it once more, and
// the start-up reads it back for the restore.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/async/runtime.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/window_manager/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"
#include "window_manager_plugin/window_manager/state_event.hpp"
#include "window_manager_plugin/window_manager/tab_event.hpp"

namespace window_manager_plugin::window_manager {

// Collects a fresh Snapshot of all open windows; the session is never assembled from the notices.
using SnapshotProvider = std::function<sirm::Result<Snapshot, WindowManagerError>()>;

inline constexpr std::chrono::seconds kDebounceInterval{5};

class StateManager {
public:
    StateManager(std::filesystem::path state_path, std::shared_ptr<const SnapshotProvider> provider);

    // Starts the debounced-save loop on `runtime` with the receiving end of the change-notice channel and
    // returns at once. Called once.
    void listen_for_events(StateEventReceiver receiver, std::chrono::steady_clock::duration debounce,
                           sirm::async::Runtime& runtime);

    // The exit save: waits for a debounced save that is running, then writes the session itself, so it is
    // the last write; no debounced save starts after it. Blocking.
    [[nodiscard]] sirm::Result<void, WindowManagerError> save_snapshot();

    // Reads the session file: StateFileNotFound when it is missing or unreadable, StateFileCorrupted when it
    // does not hold a valid session.
    [[nodiscard]] sirm::Result<Snapshot, WindowManagerError> load_window_state() const;

    [[nodiscard]] const std::filesystem::path& state_path() const;

    // Shared between the manager and its loop (the loop may outlive neither, but owns its own reference).
    struct Saver;

private:
    std::shared_ptr<Saver> saver_;
};

// One per managed window: turns the window's tab events into change notices until its broadcast closes.
[[nodiscard]] sirm::async::Task<void> report_tab_events(std::string window_id, TabEventReceiver events,
                                                        StateEventSender notices);

}  // namespace window_manager_plugin::window_manager
