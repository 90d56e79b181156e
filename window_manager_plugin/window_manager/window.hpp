#pragma once
// A managed window: a frameless native window holding a 40-pixel bezel web view along its top edge and,
// below it, one web view per tab. It keeps the layout on every resize, records its size and position,
// hands close requests to its close callback and destroys the native window when its last holder lets go.
//
// Locks, always in this order and never while waiting for the UI thread: the registry's (WindowManager),
// then "state", then "tabs", then a tab's "current_url". Shell calls happen after the locks are released.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"
#include "support/async/runtime.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/window_manager/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"
#include "window_manager_plugin/window_manager/state_event.hpp"
#include "window_manager_plugin/window_manager/tab.hpp"
#include "window_manager_plugin/window_manager/tab_event.hpp"
#include "window_manager_plugin/window_manager/tab_map.hpp"

namespace window_manager_plugin::window_manager {

struct WindowState {
    std::string active_tab_id;
    std::uint32_t width = 0;  // logical pixels, updated by every resize
    std::uint32_t height = 0;
    std::int32_t x = 0;  // logical pixels, updated by every move
    std::int32_t y = 0;
    bool maximized = false;  // the three flags keep their creation values
    bool visible = true;
    bool fullscreen = false;
};

// "state": shared with the window-event handler.
struct StateCell {
    std::mutex mutex;
    WindowState value;
};

// "tabs": the tab map in tab order, shared with the window-event handler.
struct TabsCell {
    std::mutex mutex;
    TabMap<std::unique_ptr<Tab>> map;
};

// Runs the window's removal from the registry; takes the registry's lock, so nobody may call it while
// holding this window's "state" or "tabs".
using CloseCallback = std::function<void()>;

class ManagedWindow {
public:
    struct Settings {
        Url bezel_url;
        Url menu_url;
        std::uint16_t port = 0;  // 0: URLs are used without the local server's port
    };

    // Builds the window on a blocking worker of `runtime` (every shell step waits for the UI thread),
    // creating its tabs in order (a failed tab is logged and skipped) and its bezel strip (a failure
    // undoes everything), then starts its change-notice task and attaches its event handler.
    [[nodiscard]] static sirm::async::Task<sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError>> create(
        shell::AppHandle app, WindowConfig config, Settings settings, CloseCallback on_close,
        StateEventSender notices, sirm::async::Runtime& runtime);

    // Removes every tab (their web views close), then destroys the native window.
    ~ManagedWindow();
    ManagedWindow(const ManagedWindow&) = delete;
    ManagedWindow& operator=(const ManagedWindow&) = delete;

    [[nodiscard]] const std::string& label() const { return label_; }
    [[nodiscard]] const shell::Window& native_window() const { return window_; }
    [[nodiscard]] const shell::Webview& bezel_view() const { return bezel_view_; }

    // Tab operations. Every change is announced on the window's broadcast after the locks are released.
    [[nodiscard]] sirm::Result<std::string, WindowManagerError> add_tab(TabInfo info);
    // Stores `tab_id` as active even when it names no tab; hides the old tab, shows the new one.
    [[nodiscard]] sirm::Result<void, WindowManagerError> switch_to_tab(const std::string& tab_id);
    // Closing the only tab closes the window instead.
    [[nodiscard]] sirm::Result<void, WindowManagerError> close_tab(const std::string& tab_id);
    [[nodiscard]] sirm::Result<void, WindowManagerError> navigate_tab_in_window(const std::string& tab_id, Url url);
    [[nodiscard]] sirm::Result<std::string, WindowManagerError> tab_webview_label(const std::string& tab_id);
    // Runs `action` on the tab while "tabs" is held (it must not call the shell); TabNotFound when no tab
    // has this id.
    [[nodiscard]] sirm::Result<void, WindowManagerError> with_tab(const std::string& tab_id,
                                                                  const std::function<void(Tab&)>& action);
    [[nodiscard]] std::vector<TabInfo> get_tabs();
    [[nodiscard]] std::string get_active_tab_id();
    [[nodiscard]] WindowSnapshot save_window_state();

    // A new receiver of the window's tab events, seeing only events sent from now on.
    [[nodiscard]] TabEventReceiver subscribe_tab_events() const { return tab_events_.subscribe(); }
    // The receivers reading the window's tab events now: its change-notice task and the live subscriptions.
    [[nodiscard]] std::size_t tab_event_receivers() const { return tab_events_.receiver_count(); }

private:
    struct Parts;
    explicit ManagedWindow(Parts parts);

    // The creation steps that wait for the UI thread; run on a blocking worker.
    [[nodiscard]] static sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError> build(
        const shell::AppHandle& app, WindowConfig config, Settings settings, CloseCallback on_close,
        const StateEventSender& notices, sirm::async::Runtime& runtime);

    // The tab's web-view handle, copied under "tabs"; nullopt when no tab has this id.
    [[nodiscard]] std::optional<TabView> find_tab_view(const std::string& tab_id);
    void announce(TabEvent event) const { (void)tab_events_.send(std::move(event)); }

    shell::Window window_;
    shell::Webview bezel_view_;
    const std::string label_;
    const Url menu_url_;
    std::shared_ptr<StateCell> state_;
    std::shared_ptr<TabsCell> tabs_;
    TabEventSender tab_events_;
    std::shared_ptr<const CloseCallback> on_close_;
    const std::uint16_t port_;
};

// The bezel strip: a web view with a fresh label at (0, 0), as wide as the window and 40 pixels high. With a
// shown tab (its web view's label), the strip's page is loaded once that tab's page has loaded, so that the
// page the user waits for does not share its start with the strip's.
[[nodiscard]] sirm::Result<shell::Webview, WindowManagerError> create_bezel_view(
    std::uint16_t port, const shell::Window& window, const Url& bezel_url, const std::string& shown_tab = {});

}  // namespace window_manager_plugin::window_manager
