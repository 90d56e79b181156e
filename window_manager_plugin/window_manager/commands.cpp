/*
 * Answers the commands that pages send to the window manager. Apart from create_window, the
 * commands find the window by its label through the manager in the app's shared state, parse the
 * URL if they take one, and perform one operation on that window. Lookup errors are translated by
 * to_shell_error, while errors of the operation itself are reported with a phrase saying what
 * failed, except in close_tab. Only create_window is a coroutine, because it waits for the
 * creation.
 */
#include "window_manager_plugin/window_manager/commands.hpp"

#include <utility>

#include "support/log/log.hpp"
#include "window_manager_plugin/window_manager/window_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kCommandsTarget = "window_manager_plugin::window_manager::commands";

// A failure of the operation itself: its phrase, then the error's display text.
shell::Error operation_failed(std::string_view phrase, const WindowManagerError& error) {
    // The two texts are joined without a separator, so the phrase has to bring its own, as in
    // "Failed to add tab: ".
    return shell::Error::io(std::string(phrase) + error.text());
}

// The manager is registered before any page can call; without it there is nothing to answer with.
sirm::Result<std::shared_ptr<WindowManager>, shell::Error> manager_of(const shell::AppHandle& app) {
    auto manager = app.get_state<WindowManager>();
    if (!manager) return sirm::fail(shell::Error::failed_to_receive_message());
    return manager;
}

// Shared first step of the commands that act on an existing window. The shared pointer it returns
// keeps the window object alive until the command is done, even if the manager drops it meanwhile.
sirm::Result<std::shared_ptr<ManagedWindow>, shell::Error> calling_window(const shell::AppHandle& app,
                                                                         const std::string& window_label) {
    SIRM_TRY(auto manager, manager_of(app));
    auto window = manager->get_window(window_label);
    if (!window) return sirm::fail(to_shell_error(std::move(window).error()));
    return std::move(*window);
}

// A text that does not parse gives the page the same error as a message that could not be
// received; the parser's own reason is dropped.
sirm::Result<Url, shell::Error> page_url(const std::string& text) {
    auto url = Url::parse(text);
    if (!url) return sirm::fail(shell::Error::failed_to_receive_message());
    return std::move(*url);
}

}  // namespace

// Decides how much of an internal error a page gets to see. Io errors keep their text, Shell
// errors are passed on whole, and a missing window has an error of its own. Other kinds, including
// ones added later, fall into the default branch and lose their text.
shell::Error to_shell_error(WindowManagerError error) {
    switch (error.kind()) {
        case WindowManagerError::Kind::Io:
            return shell::Error::io(error.text());
        case WindowManagerError::Kind::Shell:
            // Relies on an error of this kind carrying a shell error, since the result is
            // dereferenced without a test.
            return *error.shell_error();
        case WindowManagerError::Kind::WindowNotFound:
            return shell::Error::window_not_found();
        default:
            return shell::Error::failed_to_receive_message();
    }
}

// The parameters are taken by value because the coroutine can outlive the call that started it;
// references could dangle after the first suspension.
sirm::async::Task<sirm::Result<std::string, shell::Error>> create_window_command(shell::AppHandle app,
                                                                                 std::string url) {
    SIRM_LOG_INFO(kCommandsTarget, "Command: create_window with url: {}", url);
    auto manager = manager_of(app);
    if (!manager) co_return sirm::fail(std::move(manager).error());
    auto parsed = page_url(url);
    // A URL that does not parse ends the command here, before the manager is asked to create
    // anything.
    if (!parsed) co_return sirm::fail(std::move(parsed).error());
    // The manager stays alive through `manager` while the creation runs.
    WindowConfig config = new_window_config(std::move(*parsed));
    co_await (*manager)->create_window(std::move(config));
    // The answer is a fixed text and does not identify the new window.
    co_return std::string("ok");
}

sirm::Result<std::string, shell::Error> add_tab_command(const shell::AppHandle& app, const std::string& window_label,
                                                        const std::string& url) {
    SIRM_LOG_DEBUG(kCommandsTarget, "Command: add_tab in window {}", window_label);
    // The window is looked up before the URL is parsed, so when both are wrong the page gets the
    // error about the window.
    SIRM_TRY(auto window, calling_window(app, window_label));
    SIRM_TRY(Url parsed, page_url(url));
    auto added = window->add_tab(new_tab_info(std::move(parsed)));
    if (!added) return sirm::fail(operation_failed("Failed to add tab: ", added.error()));
    // On success the page receives the string that add_tab returned.
    return std::move(*added);
}

sirm::Result<void, shell::Error> close_tab_command(const shell::AppHandle& app, const std::string& window_label,
                                                   const std::string& tab_id) {
    SIRM_LOG_INFO(kCommandsTarget, "Command: close_tab {} in window {}", tab_id, window_label);
    // An unknown window is still reported as an error; only the result of closing the tab is
    // dropped.
    SIRM_TRY(auto window, calling_window(app, window_label));
    (void)window->close_tab(tab_id);  // the page is not told when closing fails
    return {};
}

sirm::Result<void, shell::Error> navigate_command(const shell::AppHandle& app, const std::string& window_label,
                                                  const std::string& webview_label, const std::string& url) {
    SIRM_LOG_DEBUG(kCommandsTarget, "Command: navigate_tab {} in window {} to url: {}", webview_label, window_label, url);
    SIRM_TRY(auto window, calling_window(app, window_label));
    SIRM_TRY(Url parsed, page_url(url));
    // A page can navigate only its own tab: the tab id is the calling web view's label.
    if (auto navigated = window->navigate_tab_in_window(webview_label, std::move(parsed)); !navigated)
        return sirm::fail(operation_failed("Failed to navigate tab: ", navigated.error()));
    return {};
}

// Sends an event to a tab of the window found by label. The tab id is first resolved to a web view
// label, because that is what emit takes as its address. The sending itself is left to the emit
// argument, and its result goes back to the page unchanged.
sirm::Result<void, shell::Error> emit_to_command(const shell::AppHandle& app, const std::string& window_label,
                                                 const std::string& tab_id, const std::string& event,
                                                 const std::optional<std::string>& payload,
                                                 const EventEmitter& emit) {
    SIRM_TRY(auto window, calling_window(app, window_label));
    auto label = window->tab_webview_label(tab_id);
    if (!label) return sirm::fail(operation_failed("Failed to get webview label: ", label.error()));
    SIRM_LOG_DEBUG(kCommandsTarget, "Command: emit_to tab {} in window {} event {}, payload: {}, webview_label: {}", tab_id,
                   window_label, event, payload ? *payload : std::string("None"), *label);
    // An event without a payload is sent with the text null, although the log line above shows it
    // as None.
    return emit(*label, event, payload.value_or("null"));
}

sirm::Result<void, shell::Error> switch_tab_command(const shell::AppHandle& app, const std::string& window_label,
                                                    const std::string& tab_id) {
    SIRM_LOG_DEBUG(kCommandsTarget, "Command: switch_tab {} in window {}", tab_id, window_label);
    SIRM_TRY(auto window, calling_window(app, window_label));
    // A failure reaches the page as an io error whose text starts with "Failed to switch tab: ".
    if (auto switched = window->switch_to_tab(tab_id); !switched)
        return sirm::fail(operation_failed("Failed to switch tab: ", switched.error()));
    return {};
}

sirm::Result<void, shell::Error> update_url_command(const shell::AppHandle& app, const std::string& window_label,
                                                    const std::string& webview_label, const std::string& url) {
    SIRM_LOG_DEBUG(kCommandsTarget, "Command: update_url in window {}", window_label);
    SIRM_TRY(auto window, calling_window(app, window_label));
    SIRM_TRY(Url parsed, page_url(url));
    // A URL the tab refuses (not http or https) is neither stored nor announced; the page still gets null.
    auto found = window->with_tab(webview_label, [&](Tab& tab) { (void)tab.update_url(std::move(parsed)); });
    if (!found) return sirm::fail(operation_failed("Failed to update URL: ", found.error()));
    return {};
}

}  // namespace window_manager_plugin::window_manager
