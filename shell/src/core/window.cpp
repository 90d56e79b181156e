/*
 * Controls a window through a handle on its shared record. Label and liveness come straight from
 * the record and event handlers are added under the record's own mutex, while other calls go
 * through on_main_with to a backend hook or to the core. Reads keep no copy here: each asks the
 * backend again. Two macros generate the reads and the commands without arguments; those with
 * arguments are written out so that they can check or capture them. Closing has two ways in, a
 * request the core handles and a direct destroy.
 */
#include "shell/window.hpp"

#include "app_core.hpp"

namespace shell {

using detail::AppCore;
using detail::on_main_with;
using detail::WindowRecord;

namespace {

sirm::Result<void, Error> check_size(LogicalSize size) {
    // The negated >= also refuses NaN, which a plain < 0 test would accept. A size of 0 by 0
    // passes.
    if (!(size.width >= 0) || !(size.height >= 0)) {
        return sirm::fail(Error(ErrorKind::InvalidArgument, "sizes are not negative"));
    }
    return {};
}

}  // namespace

const std::string& Window::label() const { return record_->label; }
bool Window::is_alive() const { return record_->alive.load(); }

void Window::on_window_event(WindowEventHandler handler) const {
    // With a mutex of its own the list can be extended from the calling thread, without a trip to
    // the main thread.
    std::lock_guard lock(record_->handlers_mutex);
    // On a window that is no longer alive the handler is dropped silently; the caller gets no
    // error.
    if (record_->alive.load()) record_->handlers.push_back(std::move(handler));
}

sirm::Result<Webview, Error> Window::add_child(WebviewOptions options, LogicalPosition position,
                                               LogicalSize size) const {
    // Checked before the hop to the main thread, so a bad size creates nothing.
    SIRM_TRY_VOID(check_size(size));
    SIRM_TRY(auto made, (on_main_with<std::shared_ptr<detail::WebviewRecord>>(
                            record_, [&](AppCore& core, WindowRecord&) {
                                // The options are moved out of the captured variable, so this
                                // callback must not run more than once.
                                return core.add_webview(record_, std::move(options), {position, size}, false);
                            })));
    return Webview(std::move(made));
}

std::vector<Webview> Window::webviews() const {
    auto listed = on_main_with<std::vector<Webview>>(record_, [](AppCore&, WindowRecord& window) {
        // Copies handles into a new vector on the main thread. The caller gets a snapshot that
        // does not follow children added or closed later.
        std::vector<Webview> out;
        for (auto& child : window.children) out.emplace_back(child);
        return sirm::Result<std::vector<Webview>, Error>(std::move(out));
    });
    // A failed call looks the same as a window without web views: both give an empty vector.
    return listed ? std::move(listed).value() : std::vector<Webview>{};
}

// Reads and plain commands: run the backend hook on the main thread.
#define SIRM_WINDOW_READ(type, name, hook)                                                      \
    sirm::Result<type, Error> Window::name() const {                                            \
        return on_main_with<type>(record_, [](AppCore& core, WindowRecord& window) {            \
            return sirm::Result<type, Error>(core.backend().hook(window));                      \
        });                                                                                     \
    }
// The call argument is pasted as text into the lambda, so it can name the lambda's own parameters,
// core and window. toggle_maximize relies on this: it reads the maximized state and sets the
// opposite within one callback, with no other main-thread task in between.
#define SIRM_WINDOW_DO(name, call)                                                              \
    sirm::Result<void, Error> Window::name() const {                                            \
        return on_main_with<void>(record_, [&](AppCore& core, WindowRecord& window) {           \
            core.backend().call;                                                                \
            return sirm::Result<void, Error>();                                                 \
        });                                                                                     \
    }

// This line, for example, becomes Window::scale_factor(), which returns the result of
// scale_factor_impl(window) as a Result of double. A new entry needs a matching declaration in the
// class and a hook in the backend.
SIRM_WINDOW_READ(double, scale_factor, scale_factor_impl)
SIRM_WINDOW_READ(PhysicalSize, inner_size, inner_size_impl)
SIRM_WINDOW_READ(PhysicalPosition, outer_position, outer_position_impl)
SIRM_WINDOW_READ(PhysicalPosition, inner_position, inner_position_impl)
SIRM_WINDOW_READ(PhysicalSize, outer_size, outer_size_impl)
SIRM_WINDOW_READ(WindowFlags, flags, window_flags_impl)
SIRM_WINDOW_READ(std::optional<Theme>, theme, theme_impl)
SIRM_WINDOW_READ(std::optional<Monitor>, current_monitor, current_monitor_impl)
SIRM_WINDOW_READ(std::string, title, title_impl)
SIRM_WINDOW_READ(bool, is_visible, is_visible_impl)
SIRM_WINDOW_READ(bool, is_maximized, is_maximized_impl)
SIRM_WINDOW_READ(bool, is_fullscreen, is_fullscreen_impl)
SIRM_WINDOW_READ(bool, is_focused, is_focused_impl)
SIRM_WINDOW_DO(show, set_visible_impl(window, true))
SIRM_WINDOW_DO(hide, set_visible_impl(window, false))
SIRM_WINDOW_DO(minimize, minimize_impl(window))
SIRM_WINDOW_DO(maximize, set_maximized_impl(window, true))
SIRM_WINDOW_DO(unmaximize, set_maximized_impl(window, false))
SIRM_WINDOW_DO(toggle_maximize, set_maximized_impl(window, !core.backend().is_maximized_impl(window)))
SIRM_WINDOW_DO(set_focus, set_focus_impl(window))

#undef SIRM_WINDOW_READ
#undef SIRM_WINDOW_DO

sirm::Result<void, Error> Window::set_inner_size(LogicalSize size) const {
    // Returns early on a bad size, so the backend hook sees only sizes that passed the check.
    SIRM_TRY_VOID(check_size(size));
    return on_main_with<void>(record_, [&](AppCore& core, WindowRecord& window) {
        core.backend().set_inner_size_impl(window, size);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Window::set_position(LogicalPosition position) const {
    return on_main_with<void>(record_, [&](AppCore& core, WindowRecord& window) {
        core.backend().set_position_impl(window, position);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Window::set_title(const std::string& title) const {
    return on_main_with<void>(record_, [&](AppCore& core, WindowRecord& window) {
        // The title is a reference to the caller's string, so it has to outlive the callback.
        core.backend().set_title_impl(window, title);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Window::set_fullscreen(bool fullscreen) const {
    return on_main_with<void>(record_, [&](AppCore& core, WindowRecord& window) {
        // Takes the wanted state instead of toggling, so repeating a call asks for the same state
        // again.
        core.backend().set_fullscreen_impl(window, fullscreen);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Window::start_dragging() const {
    // This hook can fail by itself, so its result is passed on instead of a fixed success.
    return on_main_with<void>(record_,
                              [](AppCore& core, WindowRecord& window) { return core.backend().start_dragging_impl(window); });
}

sirm::Result<void, Error> Window::request_close() const {
    return on_main_with<void>(record_, [](AppCore& core, WindowRecord& window) {
        // Success means only that the core handled the request. It does not tell whether the
        // window closed; is_alive does.
        core.handle_close_request(window);
        return sirm::Result<void, Error>();
    });
}

sirm::Result<void, Error> Window::destroy() const {
    return on_main_with<void>(record_, [](AppCore& core, WindowRecord& window) {
        // Skips handle_close_request and goes straight to the core's teardown.
        core.destroy_window(window);
        return sirm::Result<void, Error>();
    });
}

}  // namespace shell
