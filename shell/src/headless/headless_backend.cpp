/*
 * Plays the native side of the shell in memory: windows and web views are plain state that setters
 * write and getters read back, with nothing drawn. Sizes and positions of windows are stored in
 * logical units and scaled when a physical value is asked for. The main loop drains the core's
 * queue, then sleeps on a condition variable until a wake or a quit. One mutex guards the wake and
 * quit flags and the list of opened paths; window and web view state is used without it. Setters
 * send no window events, so whoever simulates the desktop must deliver them.
 */
#include "headless_backend.hpp"

#include <cmath>

#include "../core/app_core.hpp"
#include "../core/bridge/page_link.hpp"

namespace shell::headless {

using detail::WebviewRecord;
using detail::WindowRecord;

// Must run before the loop, focus changes and page loads, which all go through core_.
sirm::Result<void, Error> HeadlessBackend::init_impl(detail::AppCore& core) {
    core_ = &core;
    main_thread_ = std::this_thread::get_id();
    return {};
}

// The flag outlasts the notification, so a wake posted while nobody waits is picked up by the next
// wait.
void HeadlessBackend::post_wake_impl() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_cv_.notify_all();
}

// Returns on a wake, a quit or the timeout without saying which, and uses up the wake. The caller
// drains the queue itself.
void HeadlessBackend::wait_for_wake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    wake_cv_.wait_for(lock, timeout, [&] { return woken_ || quit_; });
    woken_ = false;
}

void HeadlessBackend::run_loop_impl() {
    for (;;) {
        // Drained without the lock, because a task may post a wake or quit and both take the same
        // mutex. A wake that arrives between the drain and the lock leaves woken_ set, so the wait
        // below ends at once.
        core_->drain_main_queue();
        std::unique_lock lock(mutex_);
        // Tested after the drain, so a quit received while waiting still gets one last drain.
        if (quit_) return;
        wake_cv_.wait(lock, [&] { return woken_ || quit_; });
        woken_ = false;
    }
}

void HeadlessBackend::quit_loop_impl() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_cv_.notify_all();
}

// ---- windows -----------------------------------------------------------------------------------------

sirm::Result<void, Error> HeadlessBackend::create_window_impl(WindowRecord& window, const WindowOptions& options) {
    // The failure is used up here, before the record is touched, so the next attempt goes through.
    if (fail_next_creation) {
        fail_next_creation = false;
        return sirm::fail(Error(ErrorKind::Backend, "window creation failed"));
    }
    auto native = std::make_unique<HeadlessWindow>();
    WindowSnapshot& s = native->state;
    s.label = window.label;
    s.title = options.title;
    s.inner_size = options.inner_size;
    s.position = options.position;
    s.scale_factor = default_scale_factor;
    s.visible = options.visible;
    s.maximized = options.maximized;
    s.fullscreen = options.fullscreen;
    s.decorations = options.decorations;
    s.resizable = options.resizable;
    s.minimizable = options.minimizable;
    s.maximizable = options.maximizable;
    s.closable = options.closable;
    s.always_on_top = options.always_on_top;
    s.shadow = options.shadow;
    s.centered = options.center;
    s.background_color = options.background_color;
    window.native = std::move(native);
    // Comes after the native part is in place, since set_focus_impl writes to it. A hidden window
    // does not take focus, even when the options ask for it.
    if (options.visible && options.focused) set_focus_impl(window);
    return {};
}

// Only focus is dropped; the rest of the state stays readable through the record.
void HeadlessBackend::destroy_window_impl(WindowRecord& window) { of(window).state.focused = false; }

double HeadlessBackend::scale_factor_impl(WindowRecord& window) { return of(window).state.scale_factor; }

// Rounds to the nearest pixel: 333.3 at scale 1.5 is 499.95 and gives 500, where a plain cast
// would give 499.
PhysicalSize HeadlessBackend::inner_size_impl(WindowRecord& window) {
    const WindowSnapshot& s = of(window).state;
    return {static_cast<std::uint32_t>(std::lround(s.inner_size.width * s.scale_factor)),
            static_cast<std::uint32_t>(std::lround(s.inner_size.height * s.scale_factor))};
}

PhysicalPosition HeadlessBackend::outer_position_impl(WindowRecord& window) {
    const WindowSnapshot& s = of(window).state;
    // A window created without a position reports the default one.
    const LogicalPosition p = s.position.value_or(LogicalPosition{});
    return {static_cast<std::int32_t>(std::lround(p.x * s.scale_factor)),
            static_cast<std::int32_t>(std::lround(p.y * s.scale_factor))};
}

void HeadlessBackend::set_inner_size_impl(WindowRecord& window, LogicalSize size) {
    of(window).state.inner_size = size;
}
void HeadlessBackend::set_position_impl(WindowRecord& window, LogicalPosition position) {
    of(window).state.position = position;
}
std::string HeadlessBackend::title_impl(WindowRecord& window) { return of(window).state.title; }
void HeadlessBackend::set_title_impl(WindowRecord& window, const std::string& title) { of(window).state.title = title; }
void HeadlessBackend::set_visible_impl(WindowRecord& window, bool visible) { of(window).state.visible = visible; }
bool HeadlessBackend::is_visible_impl(WindowRecord& window) { return of(window).state.visible; }
void HeadlessBackend::minimize_impl(WindowRecord& window) { of(window).state.minimized = true; }
void HeadlessBackend::set_maximized_impl(WindowRecord& window, bool maximized) {
    of(window).state.maximized = maximized;
}
bool HeadlessBackend::is_maximized_impl(WindowRecord& window) { return of(window).state.maximized; }
void HeadlessBackend::set_fullscreen_impl(WindowRecord& window, bool fullscreen) {
    of(window).state.fullscreen = fullscreen;
}
bool HeadlessBackend::is_fullscreen_impl(WindowRecord& window) { return of(window).state.fullscreen; }
bool HeadlessBackend::is_focused_impl(WindowRecord& window) { return of(window).state.focused; }

// Keeps at most one window focused by clearing the others first. Records that have no native part
// yet are skipped, as they hold no state to clear.
void HeadlessBackend::set_focus_impl(WindowRecord& window) {
    for (const auto& other : core_->all_windows()) {
        if (other.get() != &window && other->native) of(*other).state.focused = false;
    }
    of(window).state.focused = true;
}

// Reports success without moving anything.
sirm::Result<void, Error> HeadlessBackend::start_dragging_impl(WindowRecord&) { return {}; }

// No frame is drawn here: the content area is the whole window.
PhysicalPosition HeadlessBackend::inner_position_impl(WindowRecord& window) { return outer_position_impl(window); }
PhysicalSize HeadlessBackend::outer_size_impl(WindowRecord& window) { return inner_size_impl(window); }

WindowFlags HeadlessBackend::window_flags_impl(WindowRecord& window) {
    const WindowSnapshot& s = of(window).state;
    return WindowFlags{.decorated = s.decorations,
                       .resizable = s.resizable,
                       .minimizable = s.minimizable,
                       .maximizable = s.maximizable,
                       .closable = s.closable,
                       .always_on_top = s.always_on_top,
                       .enabled = s.enabled,
                       .minimized = s.minimized};
}

std::optional<Theme> HeadlessBackend::theme_impl(WindowRecord& window) { return of(window).state.theme; }

// The monitor that holds the window's centre, else the one it overlaps most, else none.
std::optional<Monitor> HeadlessBackend::current_monitor_impl(WindowRecord& window) {
    const PhysicalPosition origin = outer_position_impl(window);
    const PhysicalSize size = outer_size_impl(window);
    // 64-bit values keep the right and bottom edges from overflowing when a 32-bit size is added
    // to a 32-bit position.
    const std::int64_t left = origin.x;
    const std::int64_t top = origin.y;
    const std::int64_t right = left + size.width;
    const std::int64_t bottom = top + size.height;
    std::optional<Monitor> best;
    std::int64_t best_area = 0;
    for (const Monitor& monitor : monitors) {
        const std::int64_t m_left = monitor.position.x;
        const std::int64_t m_top = monitor.position.y;
        const std::int64_t m_right = m_left + monitor.size.width;
        const std::int64_t m_bottom = m_top + monitor.size.height;
        const std::int64_t cx = (left + right) / 2;
        const std::int64_t cy = (top + bottom) / 2;
        // Left and top edges belong to a monitor, right and bottom do not. With monitors at 0 to
        // 1920 and 1920 to 3840, a centre at 1920 falls on the second alone. This match beats any
        // overlap found earlier in the loop.
        if (cx >= m_left && cx < m_right && cy >= m_top && cy < m_bottom) return monitor;
        const std::int64_t w = std::min(right, m_right) - std::max(left, m_left);
        const std::int64_t h = std::min(bottom, m_bottom) - std::max(top, m_top);
        // Both lengths must be positive, or two negative ones would multiply into a false area. A
        // window from -900 to 100 and 500 high has its centre at -400, off a monitor that starts
        // at 0, but overlaps it by 100x500, so 50000 is its area. On a tie the earlier monitor
        // stays.
        if (w > 0 && h > 0 && w * h > best_area) {
            best_area = w * h;
            best = monitor;
        }
    }
    return best;
}

PhysicalPosition HeadlessBackend::cursor_position_impl() { return cursor; }

// ---- web views ---------------------------------------------------------------------------------------

sirm::Result<void, Error> HeadlessBackend::create_webview_impl(WindowRecord&, WebviewRecord& webview,
                                                               const WebviewOptions& options,
                                                               const std::vector<std::string>& scripts) {
    // Shares the one-time flag with window creation.
    if (fail_next_creation) {
        fail_next_creation = false;
        return sirm::fail(Error(ErrorKind::Backend, "webview creation failed"));
    }
    auto native = std::make_unique<HeadlessWebview>();
    WebviewSnapshot& s = native->state;
    s.label = webview.label;
    s.window_label = webview.window_label;
    s.url = options.url.text();
    // Scripts are recorded for inspection and not run.
    s.scripts = scripts;
    s.bounds = webview.bounds;
    s.fills_window = webview.fills_window;
    // Creation counts as the first load; load_url_impl adds the later ones.
    s.loads = 1;
    s.background_color = options.background_color;
    s.load_after = options.load_after;
    webview.native = std::move(native);
    return {};
}

void HeadlessBackend::close_webview_impl(WebviewRecord&) {}
// Copies from the record, so the record's bounds must be set before the call.
void HeadlessBackend::apply_webview_bounds_impl(WebviewRecord& webview) { of(webview).state.bounds = webview.bounds; }
void HeadlessBackend::set_webview_visible_impl(WebviewRecord& webview, bool visible) {
    of(webview).state.visible = visible;
}
std::string HeadlessBackend::webview_url_impl(WebviewRecord& webview) { return of(webview).state.url; }
void HeadlessBackend::load_url_impl(WebviewRecord& webview, const std::string& url) {
    // Address and count are written before the core is told, so code reached from that call sees
    // the new page.
    of(webview).state.url = url;
    ++of(webview).state.loads;
    core_->page_document_started(webview);  // loads commit at once here
}
void HeadlessBackend::push_to_page_impl(WebviewRecord& webview, std::span<const detail::PageValue> values) {
    WebviewSnapshot& state = of(webview).state;
    // Counts calls, while pushes holds single values: three values in one call add 1 here and 3
    // entries there. Replies recorded by the driver do not count as deliveries.
    ++state.push_deliveries;
    for (const detail::PageValue& value : values) state.pushes.push_back({value.kind, value.id, value.json});
}
void HeadlessBackend::toggle_devtools_impl(WebviewRecord& webview) { ++of(webview).state.devtools_toggles; }
void HeadlessBackend::set_webview_background_impl(WebviewRecord& webview, Color color) {
    of(webview).state.background_color = color;
}
void HeadlessBackend::edit_command_impl(WebviewRecord& webview, StandardItem command) {
    // Commands are kept in the order they came and change nothing else.
    of(webview).state.edit_commands.push_back(command);
}

// Goes through the children from last to first, the last being on top, and reads visibility from
// the records. Null means that no child is visible.
WebviewRecord* HeadlessBackend::focused_webview_impl(WindowRecord& window) {
    // The topmost visible web view stands in for the keyboard focus.
    for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
        if ((*it)->visible) return it->get();
    }
    return nullptr;
}

// ---- menu and opener ---------------------------------------------------------------------------------

void HeadlessBackend::set_menu_impl(const Menu&) {}

void HeadlessBackend::show_about_impl(const std::string& product_name, const std::string& version) {
    // Nothing is shown; "Demo" and "1.2" are kept as "Demo 1.2".
    about_shown.push_back(product_name + " " + version);
}

sirm::Result<void, Error> HeadlessBackend::open_path_impl(const std::string& path_or_url) {
    // Guards the list so that a path can be added on one thread while opened_paths copies it on
    // another.
    std::lock_guard lock(mutex_);
    opened_.push_back(path_or_url);
    return {};
}

// The copy is made under the lock, so the caller can walk it without holding anything.
std::vector<std::string> HeadlessBackend::opened_paths() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace shell::headless

namespace shell::detail {

// A program can hold one definition of this function, so linking this one makes the headless
// backend the platform's backend.
std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<headless::HeadlessBackend>(); }

}  // namespace shell::detail
