/*
 * Builds a managed window, keeps its layout and tabs current, and tears it down. Creation goes
 * from a coroutine to a blocking worker and on to the UI thread, where build makes the native
 * window, the tabs and the bezel, and then starts the report task and attaches the event handler.
 * From then on two sides share the state and tabs cells: the handler records size and position,
 * while the tab operations change the active id and the map. Both copy web-view handles out under
 * a lock and use them after it is released.
 */
#include "window_manager_plugin/window_manager/window.hpp"

#include <utility>
#include <variant>

#include "support/log/log.hpp"
#include "support/url/local_port.hpp"
#include "window_manager_plugin/window_manager/layout.hpp"
#include "window_manager_plugin/window_manager/state_manager.hpp"

namespace window_manager_plugin::window_manager {
namespace {

constexpr const char* kWindowTarget = "window_manager_plugin::window_manager::window";

shell::LogicalSize logical(std::uint32_t width, std::uint32_t height) {
    return shell::LogicalSize{static_cast<double>(width), static_cast<double>(height)};
}

// The window-event handler. It holds no reference to the ManagedWindow, only copies of what it needs, so
// it never keeps the window alive; the scale factor is the one read when it was attached.
struct WindowEventHandler {
    std::string label;
    shell::Webview bezel;
    // Both cells are the ones the ManagedWindow holds, so a size written here is what
    // save_window_state later reads, and a tab added there is resized here.
    std::shared_ptr<StateCell> state;
    std::shared_ptr<TabsCell> tabs;
    std::shared_ptr<const CloseCallback> on_close;
    StateEventSender notices;
    double scale = 1.0;

    // Acts on resize, move and close requests; an event of another kind matches no branch and has
    // no effect.
    void operator()(const shell::WindowEvent& event) const {
        if (const auto* resized = std::get_if<shell::window_events::Resized>(&event)) {
            on_resized(resized->size);
        } else if (const auto* moved = std::get_if<shell::window_events::Moved>(&event)) {
            on_moved(moved->position);
        } else if (const auto* close = std::get_if<shell::window_events::CloseRequested>(&event)) {
            SIRM_LOG_DEBUG(kWindowTarget, "Window {} close requested", label);
            // Removes the window from the registry; when that was its last holder it is torn down here.
            (*on_close)();
            // The teardown destroys the window; the platform must not close it on its own.
            close->prevent_close();
        }
    }

    // Records the new logical size, then fits the bezel and every tab to it. Only sizes are set,
    // because the strip stays at the top edge and the tabs stay right below it whatever the
    // window's size.
    void on_resized(shell::PhysicalSize size) const {
        SIRM_LOG_DEBUG(kWindowTarget, "Window {} resized to {}x{}", label, size.width, size.height);
        (void)notices.try_send(state_events::WindowResized{label});  // the UI thread never waits for room
        // The event reports physical pixels while state and layout use logical ones: at a scale of
        // 1.5, a width of 1200 is recorded as 800.
        const std::uint32_t width = logical_size_rounded(size.width, scale);
        const std::uint32_t height = logical_size_rounded(size.height, scale);
        {
            std::lock_guard lock(state->mutex);
            state->value.width = width;
            state->value.height = height;
        }
        const WindowLayout layout = window_layout(width, height);
        (void)bezel.set_size(layout.bezel.size);
        // Handles are collected under the lock and resized after it, since a shell call made while
        // holding "tabs" could block other users of the map. Hidden tabs are included, so a tab
        // already fits when it is shown later.
        std::vector<shell::Webview> views;
        {
            std::lock_guard lock(tabs->mutex);
            for (const auto& [id, tab] : tabs->map) views.push_back(tab->view().webview);
        }
        for (const auto& view : views) (void)view.set_size(layout.tabs.size);
    }

    // The position is stored before the notice goes out, so a reader that looks at the state on
    // receiving the notice finds the new values. Coordinates are signed, as a window may lie left
    // of or above the primary monitor.
    void on_moved(shell::PhysicalPosition position) const {
        {
            std::lock_guard lock(state->mutex);
            state->value.x = logical_position(position.x, scale);
            state->value.y = logical_position(position.y, scale);
        }
        (void)notices.try_send(state_events::WindowMoved{label});
    }
};

// Moves the tabs out of the config, first tab in front, which fixes the tab order of the new
// window. The config's tab fields must not be read afterwards; its other fields stay intact.
std::vector<TabInfo> tab_list(WindowConfig& config) {
    std::vector<TabInfo> list;
    list.reserve(1 + config.further_tabs.size());
    list.push_back(std::move(config.first_tab));
    for (auto& tab : config.further_tabs) list.push_back(std::move(tab));
    return list;
}

// The tab the window will show: the active one, or else the one on top (the last made); none without tabs.
// A tab's id is its web view's label.
std::string shown_tab(TabsCell& tabs, const std::string& active_tab_id) {
    std::lock_guard lock(tabs.mutex);
    if (tabs.map.empty()) return {};
    // The configured active tab may be absent because its creation failed or because the id names
    // no tab. With a and b made and c asked for, the result is b, the last entry.
    if (tabs.map.find(active_tab_id) != nullptr) return active_tab_id;
    return tabs.map.id_at(tabs.map.size() - 1);
}

}  // namespace

// Carries the constructor's arguments by name. The cells and the close callback are shared
// pointers, so build can give the same objects to the event handler.
struct ManagedWindow::Parts {
    shell::Window window;
    shell::Webview bezel_view;
    std::string label;
    Url menu_url;
    std::shared_ptr<StateCell> state;
    std::shared_ptr<TabsCell> tabs;
    TabEventSender tab_events;
    std::shared_ptr<const CloseCallback> on_close;
    std::uint16_t port;
};

ManagedWindow::ManagedWindow(Parts parts)
    : window_(std::move(parts.window)),
      bezel_view_(std::move(parts.bezel_view)),
      label_(std::move(parts.label)),
      menu_url_(std::move(parts.menu_url)),
      state_(std::move(parts.state)),
      tabs_(std::move(parts.tabs)),
      tab_events_(std::move(parts.tab_events)),
      on_close_(std::move(parts.on_close)),
      port_(parts.port) {}

// Also used by build before a ManagedWindow exists, so it takes the native window and port
// directly. It leaves the window alone on failure; undoing the rest is up to the caller.
sirm::Result<shell::Webview, WindowManagerError> create_bezel_view(std::uint16_t port,
                                                                   const shell::Window& window,
                                                                   const Url& bezel_url,
                                                                   const std::string& shown_tab) {
    const Url url = sirm::url::with_local_port(bezel_url, port);
    SIRM_LOG_DEBUG(kWindowTarget, "Parsed bezel URL: {} {}", url.href(), port);

    shell::WebviewOptions options;
    options.label = new_id();
    options.url = shell::WebviewUrl::external(url.href());
    // An empty string stands for no shown tab, which is what shown_tab returns for an empty map.
    options.load_after = shown_tab;

    // An unreadable scale or size does not fail the creation: 1.0 and a default-constructed size
    // take their place in the layout.
    const double scale = window.scale_factor().value_or(1.0);
    const shell::PhysicalSize inner = window.inner_size().value_or(shell::PhysicalSize{});
    const shell::LogicalRect strip = window_layout(inner, scale).bezel;
    auto view = window.add_child(std::move(options), strip.position, strip.size);
    if (!view) return sirm::fail(WindowManagerError(std::move(view).error()));
    return std::move(*view);
}

sirm::async::Task<sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError>> ManagedWindow::create(
    shell::AppHandle app, WindowConfig config, Settings settings, CloseCallback on_close, StateEventSender notices,
    sirm::async::Runtime& runtime) {
    SIRM_LOG_DEBUG(kWindowTarget, "Creating window: {}", config.id);
    // The window, its tabs and its bezel are made in one turn of the UI thread: one hand-over instead of one
    // per shell call, and each tab that a later one covers is hidden before its page could draw.
    auto outcome = co_await runtime.spawn_blocking_checked([&] {
        // Both lambdas capture by reference. This holds because the parameters live in the
        // coroutine frame, which stays suspended at co_await until the worker has finished.
        return app.run_on_main_thread_and_wait([&] {
            return build(app, std::move(config), std::move(settings), std::move(on_close), notices, runtime);
        });
    });
    // Two results are nested here. The outer one fails when the worker's job itself did not
    // complete, and only its message is kept, as a Backend error; the inner one carries the
    // failure build returned.
    if (!outcome)
        co_return sirm::fail(WindowManagerError(shell::Error(shell::ErrorKind::Backend, outcome.error().message)));
    if (!*outcome) co_return sirm::fail(WindowManagerError(std::move(*outcome).error()));
    co_return std::move(**outcome);
}

// The order matters: tabs need the native window, the bezel needs to know which tab will show, and
// the task and handler are started only once nothing can fail any more. An early return therefore
// leaves neither of them behind.
sirm::Result<std::shared_ptr<ManagedWindow>, WindowManagerError> ManagedWindow::build(
    const shell::AppHandle& app, WindowConfig config, Settings settings, CloseCallback on_close,
    const StateEventSender& notices, sirm::async::Runtime& runtime) {
    shell::WindowOptions options;
    options.label = config.id;
    options.title = config.id;
    options.inner_size = logical(config.width, config.height);
    options.position = shell::LogicalPosition{static_cast<double>(config.x), static_cast<double>(config.y)};
    options.maximized = config.maximized;
    options.visible = config.visible;
    options.fullscreen = config.fullscreen;
    options.decorations = false;
    auto native = app.create_window(std::move(options));
    if (!native) return sirm::fail(WindowManagerError(std::move(native).error()));

    auto state = std::make_shared<StateCell>();
    // Seeded from the config, so the state is complete before the first resize or move event
    // arrives.
    state->value = WindowState{.active_tab_id = config.active_tab_id,
                               .width = config.width,
                               .height = config.height,
                               .x = config.x,
                               .y = config.y,
                               .maximized = config.maximized,
                               .visible = config.visible,
                               .fullscreen = config.fullscreen};

    // Receivers come later, by subscription; the one made with the broadcast goes at once.
    TabEventSender events = TabEventBroadcast::create(kTabEventCapacity).first;

    auto tabs = std::make_shared<TabsCell>();
    for (TabInfo& info : tab_list(config)) {
        // Copied first, because info is moved into Tab::create and the id is still needed for the
        // log and the map key.
        const std::string id = info.id;
        auto tab = Tab::create(*native, settings.menu_url, std::move(info), events, settings.port);
        if (!tab) {
            SIRM_LOG_WARN(kWindowTarget, "Failed to create tab {}: {}", id, tab.error().text());
            continue;
        }
        // Declared outside the lock's scope so that a tab displaced by a duplicate id is destroyed
        // after the unlock; its destructor closes a web view. The later tab takes over the earlier
        // one's position.
        std::optional<std::unique_ptr<Tab>> replaced;
        {
            std::lock_guard lock(tabs->mutex);
            replaced = tabs->map.insert(id, std::move(*tab));
        }
    }

    auto bezel =
        create_bezel_view(settings.port, *native, settings.bezel_url, shown_tab(*tabs, config.active_tab_id));
    // Undoes the creation in reverse: the tabs are taken out under the lock and closed without it,
    // then the native window is destroyed. No ManagedWindow exists yet whose destructor could do
    // this.
    if (!bezel) {
        std::vector<std::unique_ptr<Tab>> made;
        {
            std::lock_guard lock(tabs->mutex);
            made = tabs->map.take_all();
        }
        made.clear();  // their web views close
        (void)native->destroy();
        return sirm::fail(std::move(bezel).error());
    }

    auto close = std::make_shared<const CloseCallback>(std::move(on_close));
    shell::Window window = *native;
    shell::Webview bezel_view = *bezel;
    // Uses new because the constructor is private and std::make_shared could not reach it. From
    // here on the destructor cleans up the tabs and the native window.
    std::shared_ptr<ManagedWindow> managed(new ManagedWindow(Parts{*native, *bezel, config.id, settings.menu_url,
                                                                   state, tabs, events, close, settings.port}));

    std::string label = managed->label();
    // Subscribed before the window is handed out, so the task sees the first tab change a caller
    // makes. The task gets a label and a receiver, not the window, and so does not prolong its
    // life.
    TabEventReceiver report_events = managed->subscribe_tab_events();
    runtime.spawn(report_tab_events(std::move(label), std::move(report_events), notices), "tab events report");

    // The handler keeps the scale factor of this moment; later monitor changes do not alter it.
    const double scale = usable_scale(window.scale_factor().value_or(1.0));
    // Attached last, when the cells, the bezel and the callback it copies all exist. The moves
    // give up build's own references; the window keeps its own.
    window.on_window_event(WindowEventHandler{managed->label(), std::move(bezel_view), std::move(state),
                                              std::move(tabs), std::move(close), notices, scale});
    return managed;
}

// May run inside the event handler, when the close callback drops the last holder, so it must not
// be entered with "state" or "tabs" held.
ManagedWindow::~ManagedWindow() {
    SIRM_LOG_DEBUG(kWindowTarget, "Dropping ManagedWindow: {}", label_);
    std::vector<std::unique_ptr<Tab>> closing;
    {
        std::lock_guard lock(tabs_->mutex);
        closing = tabs_->map.take_all();
    }
    closing.clear();  // outside the lock: each closes its web view on the UI thread
    // A destructor has no result to return, so a failure to destroy the native window ends in the
    // log.
    if (auto destroyed = window_.destroy(); !destroyed)
        SIRM_LOG_WARN(kWindowTarget, "Failed to close window {}: {}", label_, destroyed.error().text());
}

// ---- tab operations: each takes what it needs out of "state" and "tabs" under the locks, then calls the
// shell and announces the change with no lock held.

std::optional<TabView> ManagedWindow::find_tab_view(const std::string& tab_id) {
    std::lock_guard lock(tabs_->mutex);
    if (auto* tab = tabs_->map.find(tab_id)) return (*tab)->view();
    return std::nullopt;
}

// Makes the web view, stores the tab, announces it and then makes it active, so readers see
// TabAdded before the ActiveTabChanged that names the same id.
sirm::Result<std::string, WindowManagerError> ManagedWindow::add_tab(TabInfo info) {
    SIRM_LOG_DEBUG(kWindowTarget, "Adding tab with URL: {} to window {}", info.url.href(), label_);
    // Done before the lock is taken, because it waits for the UI thread. It gets a copy of info,
    // whose id and URL are used below; if it fails, the map and the active id are unchanged.
    SIRM_TRY(std::unique_ptr<Tab> tab, Tab::create(window_, menu_url_, info, tab_events_, port_));
    std::optional<std::unique_ptr<Tab>> replaced;
    {
        std::lock_guard lock(tabs_->mutex);
        replaced = tabs_->map.insert(info.id, std::move(tab));
    }
    replaced.reset();  // a tab of the same id goes, its web view closing outside the lock
    announce(tab_events::TabAdded{info.id, info.url});
    SIRM_TRY_VOID(switch_to_tab(info.id));
    SIRM_LOG_DEBUG(kWindowTarget, "Added tab {} to window {}", info.id, label_);
    return std::move(info.id);
}

sirm::Result<void, WindowManagerError> ManagedWindow::switch_to_tab(const std::string& tab_id) {
    std::string old_id;
    {
        std::lock_guard lock(state_->mutex);
        // Reading the old id and storing the new one under one lock means that two switches at
        // once never both take the same previous tab as the one to hide.
        old_id = std::exchange(state_->value.active_tab_id, tab_id);
    }
    // An id without a tab is skipped, so switching away from a tab that is already gone only shows
    // the new one. Hiding comes first: when both ids are equal, the tab ends up visible.
    if (auto old_tab = find_tab_view(old_id)) tab_hide(*old_tab);
    if (auto new_tab = find_tab_view(tab_id)) tab_show(*new_tab);
    announce(tab_events::ActiveTabChanged{tab_id});
    SIRM_LOG_DEBUG(kWindowTarget, "Switched to tab {}", tab_id);
    return {};
}

// Decides everything under the locks, then closes, shows and announces without them. The close
// callback may drop the registry's hold on this window, so the caller must keep its own shared_ptr
// for the whole call.
sirm::Result<void, WindowManagerError> ManagedWindow::close_tab(const std::string& tab_id) {
    SIRM_LOG_DEBUG(kWindowTarget, "Closing tab {}", tab_id);
    std::optional<std::unique_ptr<Tab>> removed;
    std::string old_active;
    std::string new_active;
    bool last_tab = false;
    {
        // Both locks are held together so that the map and the active id change as one step;
        // save_window_state takes the same pair and cannot see one without the other.
        std::lock_guard state_lock(state_->mutex);
        std::lock_guard tabs_lock(tabs_->mutex);
        TabMap<std::unique_ptr<Tab>>& map = tabs_->map;
        if (map.size() == 1) {
            last_tab = true;
        } else {
            // Looked up before the removal, which would lose the place needed to choose a
            // neighbour.
            const std::optional<std::size_t> position = map.position(tab_id);
            removed = map.remove(tab_id);
            old_active = state_->value.active_tab_id;
            new_active = old_active;
            // The left neighbour becomes active, or the new first tab when the first was closed.
            // With a, b, c open, closing an active b at position 1 gives index 0, a; closing an
            // active a gives index 0 of the rest, b. Closing an inactive tab leaves the active id
            // as it was.
            if (old_active == tab_id && position) {
                if (map.empty())
                    new_active.clear();
                else
                    new_active = map.id_at(*position > 0 ? *position - 1 : 0);
            }
            state_->value.active_tab_id = new_active;
        }
    }
    if (last_tab) {
        // The window's destruction closes the last tab; nothing is removed and nothing announced.
        SIRM_LOG_DEBUG(kWindowTarget, "Closing last tab");
        (*on_close_)();
        return {};
    }
    removed.reset();  // its web view closes here, with no lock held

    if (new_active.empty()) (*on_close_)();
    // True only when the closed tab was the active one and a successor was chosen; otherwise
    // nothing needs showing and no change of the active tab is announced.
    const bool active_moved = old_active == tab_id && !new_active.empty();
    if (active_moved) {
        if (auto shown = find_tab_view(new_active)) tab_show(*shown);
    }
    // The removal is announced before the new active tab, so a reader can drop the closed tab
    // first and then mark its successor.
    announce(tab_events::TabClosed{tab_id});
    if (active_moved) announce(tab_events::ActiveTabChanged{new_active});
    SIRM_LOG_DEBUG(kWindowTarget, "Closed tab {}", tab_id);
    return {};
}

// Works on a copied view, so the load runs with no lock held. The URL that get_tabs lists stays
// the old one until the page reports the new one.
sirm::Result<void, WindowManagerError> ManagedWindow::navigate_tab_in_window(const std::string& tab_id, Url url) {
    auto tab = find_tab_view(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    return tab_navigate(*tab, std::move(url));
}

sirm::Result<std::string, WindowManagerError> ManagedWindow::tab_webview_label(const std::string& tab_id) {
    auto tab = find_tab_view(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    return tab->webview.label();
}

sirm::Result<void, WindowManagerError> ManagedWindow::with_tab(const std::string& tab_id,
                                                               const std::function<void(Tab&)>& action) {
    // The lock keeps the tab alive while the action runs. The mutex is not recursive, so the
    // action must not call back into this window's tab operations, nor keep the reference after it
    // returns.
    std::lock_guard lock(tabs_->mutex);
    auto* tab = tabs_->map.find(tab_id);
    if (!tab) return sirm::fail(WindowManagerError::tab_not_found(tab_id));
    action(**tab);
    return {};
}

std::vector<TabInfo> ManagedWindow::get_tabs() {
    std::vector<TabInfo> list;
    std::lock_guard lock(tabs_->mutex);
    list.reserve(tabs_->map.size());
    // Reads each tab's URL under that tab's own lock, nested inside "tabs" as the lock order asks.
    // The list follows tab order and holds the last reported URLs, not necessarily the ones
    // requested last.
    for (const auto& [id, tab] : tabs_->map) list.push_back(TabInfo{id, tab->current_url()});
    return list;
}

std::string ManagedWindow::get_active_tab_id() {
    std::lock_guard lock(state_->mutex);
    return state_->value.active_tab_id;
}

WindowSnapshot ManagedWindow::save_window_state() {
    SIRM_LOG_DEBUG(kWindowTarget, "Saving state for window {}", label_);
    // Held until the snapshot is built, so the active id, the geometry and the tab list belong to
    // the same moment. "tabs" nests inside it, in the same order as in close_tab; the reverse
    // order could deadlock.
    std::lock_guard state_lock(state_->mutex);
    std::vector<TabSnapshot> tabs;
    {
        std::lock_guard tabs_lock(tabs_->mutex);
        tabs.reserve(tabs_->map.size());
        for (const auto& [id, tab] : tabs_->map) tabs.push_back(tab->save_state());
    }
    const WindowState& state = state_->value;
    return WindowSnapshot{.id = label_,
                          .active_tab_id = state.active_tab_id,
                          .width = state.width,
                          .height = state.height,
                          .x = state.x,
                          .y = state.y,
                          .maximized = state.maximized,
                          .visible = state.visible,
                          .fullscreen = state.fullscreen,
                          .tabs = std::move(tabs)};
}

}  // namespace window_manager_plugin::window_manager
