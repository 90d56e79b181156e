/*
 * Creates a tab's web view inside a window, keeps the tab's address and announces changes to it. A
 * Tab owns its web view from create until its destructor closes it. The stored address is guarded
 * by url_mutex_ and is read by save_state for the session, while the hide, show and navigate
 * functions work on a TabView and leave that address alone.
 */
#include "window_manager_plugin/window_manager/tab.hpp"

#include <utility>

#include "support/log/log.hpp"
#include "support/url/local_port.hpp"
#include "window_manager_plugin/window_manager/init_script.hpp"
#include "window_manager_plugin/window_manager/layout.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kTabTarget = "window_manager_plugin::window_manager::tab";

}  // namespace

// The choice depends on the menu URL as given, before any port is applied. A development menu URL
// goes into its script unchanged and the port is ignored; otherwise the port is applied first and
// the result goes into the production script.
std::string build_tab_init_script(const Url& menu_url, std::uint16_t port) {
    if (uses_development_menu(menu_url.href())) {
        SIRM_LOG_DEBUG(kTabTarget, "Loaded viteInject.js from compile-time macro (dev mode) {}", menu_url.href());
        return fill_menu_url(kViteInjectScript, menu_url.href());
    }
    const Url url = sirm::url::with_local_port(menu_url, port);
    SIRM_LOG_DEBUG(kTabTarget, "Loaded prodInject.js from compile-time macro (prod mode) {}", url.href());
    return fill_menu_url(kProdInjectScript, url.href());
}

Tab::Tab(shell::Webview webview, std::string id, Url url, TabEventSender events, std::uint16_t port)
    : webview_(std::move(webview)),
      id_(std::move(id)),
      current_url_(std::move(url)),
      events_(std::move(events)),
      port_(port) {}

sirm::Result<std::unique_ptr<Tab>, WindowManagerError> Tab::create(const shell::Window& window,
                                                                   const Url& menu_url, TabInfo info,
                                                                   TabEventSender events, std::uint16_t port) {
    // Only the web view gets the address with the port applied. The Tab keeps info.url as it came,
    // so that form is what the session file stores until the page reports another.
    const Url load_url = sirm::url::with_local_port(info.url, port);

    shell::WebviewOptions options;
    options.label = info.id;
    options.url = shell::WebviewUrl::external(load_url.href());
    options.initialization_scripts = {build_tab_init_script(menu_url, port)};

    // A failed size or scale query does not stop the creation: the layout is then computed from a
    // default size or a scale of 1.
    const shell::PhysicalSize physical = window.inner_size().value_or(shell::PhysicalSize{});
    const double scale = window.scale_factor().value_or(1.0);
    const shell::LogicalRect below_strip = window_layout(physical, scale).tabs;

    auto webview = window.add_child(std::move(options), below_strip.position, below_strip.size);
    if (!webview) return sirm::fail(WindowManagerError(std::move(webview).error()));

    // Logged before the return because the next statement moves id and url out of info.
    SIRM_LOG_DEBUG(kTabTarget, "Created webview for tab: {} url: {}", info.id, info.url.href());
    return std::unique_ptr<Tab>(new Tab(std::move(*webview), std::move(info.id), std::move(info.url),
                                        std::move(events), port));
}

// A destructor has no way to report failure, so a web view that will not close is only logged.
Tab::~Tab() {
    SIRM_LOG_DEBUG(kTabTarget, "Dropping tab: {}", id_);
    if (auto closed = webview_.close(); !closed)
        SIRM_LOG_DEBUG(kTabTarget, "Failed to close webview for tab {}: {}", id_, closed.error().text());
}

sirm::Result<void, WindowManagerError> Tab::update_url(Url url) {
    if (url.scheme() != "http" && url.scheme() != "https")
        return sirm::fail(WindowManagerError::tab_error("Invalid URL scheme '" + std::string(url.scheme()) +
                                                        "': only http and https schemes are allowed"));
    std::lock_guard lock(url_mutex_);
    // Copied, not moved, because the same url is still needed for the event below.
    current_url_ = url;
    // Sent under the lock, so two reports of one tab reach the broadcast in the order they were stored.
    (void)events_.send(tab_events::UrlChanged{id_, std::move(url)});
    return {};
}

// Returns a copy made under the lock; a reference would let the caller read the address while
// update_url replaces it.
Url Tab::current_url() const {
    std::lock_guard lock(url_mutex_);
    return current_url_;
}

TabSnapshot Tab::save_state() const {
    Url url = current_url();
    SIRM_LOG_DEBUG(kTabTarget, "Saved state for tab: {} url: {}", id_, url.href());
    return TabSnapshot{id_, std::move(url)};
}

// The result is dropped here and in tab_show, so a caller cannot learn that the web view refused.
void tab_hide(const TabView& tab) {
    SIRM_LOG_DEBUG(kTabTarget, "Hiding tab: {}", tab.id);
    (void)tab.webview.hide();
}

void tab_show(const TabView& tab) {
    SIRM_LOG_DEBUG(kTabTarget, "Showing tab: {}", tab.id);
    (void)tab.webview.show();
}

// Success means the web view accepted the request. The tab's stored address changes later, when
// update_url is called with the new one.
sirm::Result<void, WindowManagerError> tab_navigate(const TabView& tab, Url url) {
    const Url target = sirm::url::with_local_port(std::move(url), tab.port);
    if (auto navigated = tab.webview.navigate(target.href()); !navigated)
        return sirm::fail(WindowManagerError(std::move(navigated).error()));
    return {};
}

}  // namespace window_manager_plugin::window_manager
