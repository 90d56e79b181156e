/*
 * Lets calling code play the desktop, the user and the page for an application running on the
 * headless backend. Input methods look a record up by label, update the backend's stored state and
 * then send the matching event through the core, so a listener that queries the window already
 * sees the new value. Queries hand back copies of that state, completed from the core's records.
 * An unknown label is ignored or answered with an empty or false result. A run goes from start
 * through pump or pump_until to finish, which returns the exit code from the core.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../core/app_core.hpp"
#include "../core/bridge/page_link.hpp"
#include "headless_backend.hpp"

namespace shell::headless {
namespace {

// A call's reply, as a web engine with replies gives one: the answer lands among the page's pushes.
class RecordedReply final : public detail::CallReply {
public:
    // Held weakly, so a pending reply does not keep a closed web view alive; an answer that comes
    // after the record is gone is dropped.
    explicit RecordedReply(std::weak_ptr<detail::WebviewRecord> webview) : webview_(std::move(webview)) {}
    // The final true marks the entry as a reply, which sets it apart from the values
    // push_to_page_impl appends to the same list.
    void send(const std::string& kind, std::uint64_t id, const std::string& json) override {
        if (const auto record = webview_.lock())
            HeadlessBackend::of(*record).state.pushes.push_back({kind, id, json, true});
    }

private:
    std::weak_ptr<detail::WebviewRecord> webview_;
};

}  // namespace

// Aborts on another kind of backend, since the methods here that use it have no other way to work.
HeadlessBackend& backend_of(const AppHandle& app) {
    auto* backend = dynamic_cast<HeadlessBackend*>(&app.core()->backend());
    if (backend == nullptr) {
        std::fprintf(stderr, "headless::Driver needs an application built on the headless backend\n");
        std::abort();
    }
    return *backend;
}

// The lookup is made for its check alone, so a wrong backend stops the program at construction and
// not at some later call.
Driver::Driver(AppHandle app) : app_(std::move(app)) { (void)backend_of(app_); }

void Driver::start() { app_.core()->begin_run(); }

// Repeats until the queue is empty, so tasks queued by other tasks run too. A task that keeps
// queueing itself would keep this from returning.
void Driver::pump() {
    while (app_.core()->has_queued_tasks()) app_.core()->drain_main_queue();
}

// The condition is tested after pumping and before the deadline, so even a timeout of zero gets
// one pump and one test.
bool Driver::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Waits in slices of at most 20 ms, so a condition that turns true without a wake is still
        // noticed. With 50 ms left and no wakes the waits are about 20, 20 and 10 ms.
        backend_of(app_).wait_for_wake(
            std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                     std::chrono::milliseconds(20)));
    }
}

int Driver::finish() {
    // Work already queued is done before the run ends.
    pump();
    return app_.core()->end_run();
}

bool Driver::exit_requested() const { return app_.core()->exit_requested(); }
int Driver::exit_code() const { return app_.core()->exit_code(); }

std::vector<std::string> Driver::window_labels() const {
    std::vector<std::string> out;
    for (const auto& window : app_.core()->all_windows()) out.push_back(window->label);
    return out;
}

// Returns a copy, so later changes do not show in it. A record without a native part counts as no
// window.
std::optional<WindowSnapshot> Driver::window(const std::string& label) const {
    auto record = app_.core()->find_window(label);
    if (!record || !record->native) return std::nullopt;
    WindowSnapshot snapshot = HeadlessBackend::of(*record).state;
    // The backend does not keep the child list up to date; the core's record does, so the labels
    // are rebuilt from there.
    snapshot.children.clear();
    for (const auto& child : record->children) snapshot.children.push_back(child->label);
    return snapshot;
}

std::optional<WebviewSnapshot> Driver::webview(const std::string& label) const {
    auto record = app_.core()->find_webview(label);
    if (!record || !record->native) return std::nullopt;
    WebviewSnapshot snapshot = HeadlessBackend::of(*record).state;
    // Visibility and bounds come from the core's record, which overrides the backend's copy.
    snapshot.visible = record->visible;
    snapshot.bounds = record->bounds;
    return snapshot;
}

std::optional<Menu> Driver::menu() const { return app_.core()->installed_menu(); }

std::vector<std::string> Driver::opened_paths() const { return backend_of(app_).opened_paths(); }

// True means the window was gone by the time the call returned. False covers both an unknown label
// and a window that stayed open.
bool Driver::request_close(const std::string& window_label) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return false;
    app_.core()->handle_close_request(*record);
    return !record->alive.load();
}

void Driver::resize(const std::string& window_label, PhysicalSize size) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return;
    WindowSnapshot& s = HeadlessBackend::of(*record).state;
    // Stored sizes are logical: 1600x1200 at scale 2 is kept as 800x600, and the event carries the
    // physical size.
    s.inner_size = {size.width / s.scale_factor, size.height / s.scale_factor};
    app_.core()->deliver_window_event(*record, window_events::Resized{size});
}

void Driver::move(const std::string& window_label, PhysicalPosition position) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return;
    WindowSnapshot& s = HeadlessBackend::of(*record).state;
    s.position = LogicalPosition{position.x / s.scale_factor, position.y / s.scale_factor};
    app_.core()->deliver_window_event(*record, window_events::Moved{position});
}

void Driver::focus(const std::string& window_label, bool focused) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return;
    if (focused) {
        // Taking focus goes through the backend, which clears it on the other windows. They get no
        // Focused event of their own; one is sent for the named window alone.
        backend_of(app_).set_focus_impl(*record);
    } else {
        HeadlessBackend::of(*record).state.focused = false;
    }
    app_.core()->deliver_window_event(*record, window_events::Focused{focused});
}

void Driver::change_scale_factor(const std::string& window_label, double scale_factor) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return;
    // The logical size stays, so the physical size changes with it: 800 wide goes from 800 to 1600
    // when the scale goes from 1 to 2. No Resized event is sent.
    HeadlessBackend::of(*record).state.scale_factor = scale_factor;
    app_.core()->deliver_window_event(*record, window_events::ScaleFactorChanged{scale_factor});
}

// Affects windows created afterwards, since each copies the value at creation.
void Driver::set_default_scale_factor(double scale_factor) { backend_of(app_).default_scale_factor = scale_factor; }

void Driver::set_cursor_position(PhysicalPosition position) { backend_of(app_).cursor = position; }

void Driver::set_theme(const std::string& window_label, std::optional<Theme> theme) {
    auto record = app_.core()->find_window(window_label);
    if (!record) return;
    WindowSnapshot& s = HeadlessBackend::of(*record).state;
    const bool changed = s.theme != theme;
    s.theme = theme;
    // Setting the same theme again is silent, and so is clearing it, as the event needs a theme to
    // carry.
    if (changed && theme) app_.core()->deliver_window_event(*record, window_events::ThemeChanged{*theme});
}

void Driver::set_monitors(std::vector<Monitor> monitors) { backend_of(app_).monitors = std::move(monitors); }

void Driver::activate_menu_item(const std::string& id) {
    std::optional<Menu> menu = app_.core()->installed_menu();
    if (!menu) return;
    for (const Submenu& submenu : menu->submenus) {
        for (const MenuItem& item : submenu.items) {
            // A disabled item, or one in a disabled submenu, is passed over like a wrong id. The
            // search goes on, so a later enabled item with the same id can still fire; the first
            // match ends it.
            if (item.kind == MenuItem::Kind::Text && item.id == id && item.enabled && submenu.enabled) {
                app_.core()->deliver_menu_event(id);
                return;
            }
        }
    }
}

void Driver::activate_standard_item(StandardItem item) { app_.core()->perform_standard_item(item); }

void Driver::page_navigated(const std::string& webview_label, const std::string& url) {
    auto record = app_.core()->find_webview(webview_label);
    if (!record) return;
    // Takes the backend's own load path, so the load count rises and the core hears of a new
    // document.
    backend_of(app_).load_url_impl(*record, url);
}

void Driver::call_from_page(const std::string& webview_label, const std::string& message) {
    auto record = app_.core()->find_webview(webview_label);
    if (!record) return;
    app_.core()->handle_page_message(*record, message, std::make_shared<RecordedReply>(record));
}

std::string Driver::clipboard_text() const { return backend_of(app_).clipboard; }

// Applies once, to whichever comes next, a window or a web view.
void Driver::fail_next_creation() { backend_of(app_).fail_next_creation = true; }

}  // namespace shell::headless
