#pragma once
// One page of a managed window: a child web view labelled with the tab id, below the bezel strip, into
// which the menu application is injected. The tab remembers the URL its page last reported and loads
// every URL with the local server's port.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "shell/webview.hpp"
#include "shell/window.hpp"
#include "support/result/result.hpp"
#include "window_manager_plugin/window_manager/error.hpp"
#include "window_manager_plugin/window_manager/models.hpp"
#include "window_manager_plugin/window_manager/tab_event.hpp"

namespace window_manager_plugin::window_manager {

// What the web-view operations of a tab need. Copied out of the window's "tabs" lock, so that nothing
// waits for the UI thread while holding it.
struct TabView {
    std::string id;
    shell::Webview webview;
    std::uint16_t port = 0;
};

class Tab {
public:
    // Creates the web view at (0, 40) below the strip, as wide as the window; fails with TabError when the
    // URL cannot carry the port, or with the shell's error.
    [[nodiscard]] static sirm::Result<std::unique_ptr<Tab>, WindowManagerError> create(
        const shell::Window& window, const Url& menu_url, TabInfo info, TabEventSender events,
        std::uint16_t port);

    // Closes the web view.
    ~Tab();
    Tab(const Tab&) = delete;
    Tab& operator=(const Tab&) = delete;

    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] TabView view() const { return TabView{id_, webview_, port_}; }

    // A URL the page reports: http and https only; stored as given and announced as UrlChanged.
    [[nodiscard]] sirm::Result<void, WindowManagerError> update_url(Url url);
    [[nodiscard]] Url current_url() const;
    [[nodiscard]] TabSnapshot save_state() const;

private:
    Tab(shell::Webview webview, std::string id, Url url, TabEventSender events, std::uint16_t port);

    shell::Webview webview_;
    const std::string id_;
    mutable std::mutex url_mutex_;  // "current_url": taken after the window's "tabs", never before
    Url current_url_;
    TabEventSender events_;  // keeps the window's broadcast open while the tab exists
    const std::uint16_t port_;
};

// The injected menu script: the development form when the menu URL holds ":300", else the built form
// with the local server's port on a local menu URL.
[[nodiscard]] std::string build_tab_init_script(const Url& menu_url, std::uint16_t port);

// Web-view operations of a tab; they call the shell, so callers hold no window lock.
void tab_hide(const TabView& tab);
void tab_show(const TabView& tab);
// Loads `url`, with the tab's port when it is a local URL; the stored URL changes only when the page
// reports it.
[[nodiscard]] sirm::Result<void, WindowManagerError> tab_navigate(const TabView& tab, Url url);

}  // namespace window_manager_plugin::window_manager
