#pragma once
// Native windows. A handle is cheap to copy and usable from any thread: every operation runs on the main
// thread (inline there, posted and waited for elsewhere). Dropping handles never closes a window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/monitor.hpp"
#include "shell/theme.hpp"
#include "shell/webview.hpp"
#include "shell/window_event.hpp"
#include "support/result/result.hpp"

namespace shell {

namespace detail {
struct WindowRecord;
}

struct WindowOptions {
    std::string label{};  // unique among live windows
    std::string title{};
    LogicalSize inner_size{800, 600};
    std::optional<LogicalPosition> position{};  // outer position; unset: the platform places it
    bool center = false;                      // centred on its monitor (wins over `position`)
    bool maximized = false;
    bool visible = true;
    bool fullscreen = false;  // borderless, on the window's current monitor
    bool decorations = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool shadow = true;
    bool focused = true;
    std::optional<Color> background_color{};
    // A web view window: this web view fills the window and follows its size. Its label defaults to the
    // window's label.
    std::optional<WebviewOptions> content{};
};

// What a window is and allows, beyond its geometry.
struct WindowFlags {
    bool decorated = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool enabled = true;  // takes input
    bool minimized = false;
    friend bool operator==(const WindowFlags&, const WindowFlags&) = default;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
public:
    explicit Window(std::shared_ptr<detail::WindowRecord> record) : record_(std::move(record)) {}

    [[nodiscard]] const std::string& label() const;
    // False once destroyed.
    [[nodiscard]] bool is_alive() const;

    // Handlers run on the main thread, in the order they were added.
    void on_window_event(WindowEventHandler handler) const;

    // A child web view at a logical rectangle; later children lie on top of earlier ones.
    sirm::Result<Webview, Error> add_child(WebviewOptions options, LogicalPosition position,
                                           LogicalSize size) const;
    // Live child web views, bottom to top (a web view window's content first).
    [[nodiscard]] std::vector<Webview> webviews() const;

    [[nodiscard]] sirm::Result<double, Error> scale_factor() const;
    [[nodiscard]] sirm::Result<PhysicalSize, Error> inner_size() const;
    [[nodiscard]] sirm::Result<PhysicalPosition, Error> outer_position() const;
    // The content area's top-left on the screen.
    [[nodiscard]] sirm::Result<PhysicalPosition, Error> inner_position() const;
    // With the frame the desktop draws around a decorated window.
    [[nodiscard]] sirm::Result<PhysicalSize, Error> outer_size() const;
    [[nodiscard]] sirm::Result<WindowFlags, Error> flags() const;
    // Nothing when the platform cannot tell.
    [[nodiscard]] sirm::Result<std::optional<Theme>, Error> theme() const;
    // The monitor the window is on, if any.
    [[nodiscard]] sirm::Result<std::optional<Monitor>, Error> current_monitor() const;
    sirm::Result<void, Error> set_inner_size(LogicalSize size) const;
    sirm::Result<void, Error> set_position(LogicalPosition position) const;
    [[nodiscard]] sirm::Result<std::string, Error> title() const;
    sirm::Result<void, Error> set_title(const std::string& title) const;

    sirm::Result<void, Error> show() const;
    sirm::Result<void, Error> hide() const;
    [[nodiscard]] sirm::Result<bool, Error> is_visible() const;
    sirm::Result<void, Error> minimize() const;
    sirm::Result<void, Error> maximize() const;
    sirm::Result<void, Error> unmaximize() const;
    sirm::Result<void, Error> toggle_maximize() const;
    [[nodiscard]] sirm::Result<bool, Error> is_maximized() const;
    sirm::Result<void, Error> set_fullscreen(bool fullscreen) const;
    [[nodiscard]] sirm::Result<bool, Error> is_fullscreen() const;
    [[nodiscard]] sirm::Result<bool, Error> is_focused() const;
    sirm::Result<void, Error> set_focus() const;
    // Begins a move drag from the pointer press that is being handled.
    sirm::Result<void, Error> start_dragging() const;

    // Asks to close, as the user's close button does: handlers see CloseRequested and may prevent it.
    sirm::Result<void, Error> request_close() const;
    // Destroys the window and its web views at once; no close request is raised.
    sirm::Result<void, Error> destroy() const;

    [[nodiscard]] const std::shared_ptr<detail::WindowRecord>& record() const { return record_; }
    friend bool operator==(const Window& a, const Window& b) { return a.record_ == b.record_; }

private:
    std::shared_ptr<detail::WindowRecord> record_;
};

}  // namespace shell
