/*
 * Carries out the application's work on its windows, web views, menu, plugins and run. A window or
 * web view is created in the backend first and then entered in the registry, and closing takes it
 * out of both. Backend events go to copies of the handler lists, made under a lock and called
 * outside it, and then window events go on to the pages. A run goes from set_plugins and
 * initialize_plugins through begin_run to end_run, which closes the queue and destroys the windows
 * left.
 */
#include "app_core.hpp"

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "bridge/page_link.hpp"
#include "page_events.hpp"
#include "plugin_name.hpp"
#include "run_guarded.hpp"

namespace shell::detail {

// The backend must not be null: the queue and the menu roles are built from *backend_, which is
// why it is declared before them.
AppCore::AppCore(ContextView context, std::unique_ptr<Backend> backend, EnvLookup env)
    : context_(std::move(context)), backend_(std::move(backend)), env_(std::move(env)) {}

// Covers a core that is dropped without end_run, as when a build fails.
AppCore::~AppCore() { queue_.close(); }

// ---- windows and web views ---------------------------------------------------------------------------

sirm::Result<std::shared_ptr<WindowRecord>, Error> AppCore::create_window(WindowOptions options) {
    if (options.label.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "a window needs a label"));
    if (find_window(options.label)) {
        return sirm::fail(Error(ErrorKind::LabelInUse, "a window with label '" + options.label + "' exists"));
    }
    if (options.content) {
        // Content without a label takes the window's: window "main" gets web view "main". Windows
        // and web views are looked up separately, so the two do not clash.
        if (options.content->label.empty()) options.content->label = options.label;
        // Checked before the native window is made, so that a clash does not open a window only to
        // close it.
        if (find_webview(options.content->label)) {
            return sirm::fail(
                Error(ErrorKind::LabelInUse, "a webview with label '" + options.content->label + "' exists"));
        }
    }
    auto window = std::make_shared<WindowRecord>(options.label, weak_from_this());
    SIRM_TRY_VOID(backend_->create_window_impl(*window, options));
    window->scale_factor_hint = backend_->scale_factor_impl(*window);
    // Registered only once the backend has succeeded, so a failed creation leaves no record to be
    // found.
    registry_.add_window(window);
    announce_window_to_pages(bridge_.events(), window->label);
    if (options.content) {
        LogicalRect whole{{0, 0}, options.inner_size};
        auto content = add_webview(window, std::move(*options.content), whole, true);
        if (!content) {
            // The window is registered and announced by now, so it has to go through the full
            // teardown.
            destroy_window(*window);
            return sirm::fail(std::move(content).error());
        }
    }
    return window;
}

sirm::Result<std::shared_ptr<WebviewRecord>, Error> AppCore::add_webview(
    const std::shared_ptr<WindowRecord>& window, WebviewOptions options, LogicalRect bounds, bool fills_window) {
    if (options.label.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "a webview needs a label"));
    if (!window->alive.load()) {
        return sirm::fail(Error(ErrorKind::Closed, "window '" + window->label + "' is closed"));
    }
    if (find_webview(options.label)) {
        return sirm::fail(Error(ErrorKind::LabelInUse, "a webview with label '" + options.label + "' exists"));
    }
    auto webview = std::make_shared<WebviewRecord>(options.label, window->label, weak_from_this(), window);
    webview->bounds = bounds;
    webview->fills_window = fills_window;
    // The link and the scripts must be ready first, because the backend receives both when it
    // creates the view.
    webview->page = PageBridge::link_for(weak_from_this(), webview);
    const std::vector<std::string> scripts = bridge_.scripts_for(*webview, options.initialization_scripts);
    SIRM_TRY_VOID(backend_->create_webview_impl(*window, *webview, options, scripts));
    window->children.push_back(webview);
    registry_.add_webview(webview);
    announce_webview_to_pages(bridge_.events(), webview->label);
    return webview;
}

void AppCore::close_webview(WebviewRecord& webview) {
    // The registry may hold the last reference: keep the record until this operation is done.
    const auto keep = webview.shared_from_this();
    // The exchange lets one call through; a repeated or nested close returns here.
    if (!webview.alive.exchange(false)) return;
    webview.resources.clear();
    backend_->close_webview_impl(webview);
    // The window is held weakly and may be gone, in which case there is no child list to tidy.
    if (auto window = webview.window.lock()) {
        std::erase_if(window->children, [&](const auto& child) { return child.get() == &webview; });
    }
    registry_.remove_webview(webview);
}

// Tears down in a fixed order: web views, native window, registry entry, then the Destroyed event
// to the window's handlers and to the pages. Handlers therefore see a window that can no longer be
// found by its label.
void AppCore::destroy_window(WindowRecord& window) {
    const auto keep = window.shared_from_this();
    if (!window.alive.exchange(false)) return;
    // A copy, because close_webview erases each view from window.children while this loop runs.
    // The view added last is closed first.
    std::vector<std::shared_ptr<WebviewRecord>> children = window.children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) close_webview(**it);
    window.children.clear();
    backend_->destroy_window_impl(window);
    const bool none_left = registry_.remove_window(window);
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(window.handlers_mutex);
        // Taken out under the lock and called without it, so a handler that needs the same mutex
        // does not deadlock. The swap also frees whatever the handlers captured once this call
        // ends.
        handlers.swap(window.handlers);
    }
    const WindowEvent destroyed = window_events::Destroyed{};
    for (auto& handler : handlers) run_guarded("a window event handler", [&] { handler(destroyed); });
    send_window_event_to_pages(bridge_.events(), window.label, destroyed);
    // The last window gone ends the loop, as closing the last window of a desktop program does.
    if (none_left && running_.load()) request_exit(0);
}

void AppCore::deliver_window_event(WindowRecord& window, const WindowEvent& event) {
    // A handler may destroy the window and so drop the registry's reference.
    const auto keep = window.shared_from_this();
    if (!window.alive.load()) return;
    // The event's size is divided by the scale, since bounds are in logical units: 1600 x 1200 at
    // scale 2 gives 800 x 600. This happens before the handlers run, so they find the content
    // already resized.
    if (const auto* resized = std::get_if<window_events::Resized>(&event)) {
        // A web view window's content keeps the window's size.
        const double scale = window.scale_factor_hint > 0 ? window.scale_factor_hint : 1.0;
        for (auto& child : window.children) {
            if (!child->fills_window) continue;
            child->bounds = {{0, 0}, {resized->size.width / scale, resized->size.height / scale}};
            backend_->apply_webview_bounds_impl(*child);
        }
    } else if (const auto* scale = std::get_if<window_events::ScaleFactorChanged>(&event)) {
        // Used from the next Resized event on; the bounds are not recomputed here.
        window.scale_factor_hint = scale->scale_factor;
    }
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(window.handlers_mutex);
        // Copied, not swapped: the handlers stay registered, and one added during delivery is
        // first called for the next event.
        handlers = window.handlers;
    }
    for (auto& handler : handlers) {
        // If a handler destroyed the window, the rest have already received Destroyed from
        // destroy_window and must not get this older event after it.
        if (!window.alive.load()) break;
        run_guarded("a window event handler", [&] { handler(event); });
    }
    if (window.alive.load()) send_window_event_to_pages(bridge_.events(), window.label, event, backend_->inner_size_impl(window));
}

// Asks before closing: any handler can keep the window open through the shared flag. If a handler
// destroyed the window itself, the call at the end finds it no longer alive and does nothing.
void AppCore::handle_close_request(WindowRecord& window) {
    const auto keep = window.shared_from_this();
    if (!window.alive.load()) return;
    auto prevented = std::make_shared<bool>(false);
    deliver_window_event(window, window_events::CloseRequested(prevented));
    if (!*prevented) destroy_window(window);
}

// The handlers run outside the lock, so one of them may add another without deadlocking.
void AppCore::deliver_menu_event(const std::string& id) {
    std::vector<MenuEventHandler> handlers;
    {
        std::lock_guard lock(menu_mutex_);
        handlers = menu_handlers_;
    }
    const MenuEvent event{id};
    AppHandle app = handle();
    for (auto& handler : handlers) run_guarded("the menu handler", [&] { handler(app, event); });
}

void AppCore::perform_standard_item(StandardItem item) {
    // Stays null when no live window has the focus; the window and edit items then do nothing,
    // while Quit and About still work.
    std::shared_ptr<WindowRecord> focused;
    for (const auto& window : all_windows()) {
        if (window->alive.load() && backend_->is_focused_impl(*window)) {
            focused = window;
            break;
        }
    }
    switch (item) {
        case StandardItem::Quit:
            request_exit(0);
            return;
        case StandardItem::About:
            backend_->show_about_impl(context_.product_name, context_.version);
            return;
        case StandardItem::CloseWindow:
            // Goes through the close request, so the window's handlers can refuse it, unlike Quit,
            // which ends the loop directly.
            if (focused) handle_close_request(*focused);
            return;
        case StandardItem::Minimize:
            if (focused) backend_->minimize_impl(*focused);
            return;
        case StandardItem::Fullscreen:
            if (focused) backend_->set_fullscreen_impl(*focused, !backend_->is_fullscreen_impl(*focused));
            return;
        case StandardItem::Undo:
        case StandardItem::Redo:
        case StandardItem::Cut:
        case StandardItem::Copy:
        case StandardItem::Paste:
        case StandardItem::SelectAll:
            if (focused) {
                // Null when no web view in the window has the focus; the command is then dropped.
                if (WebviewRecord* webview = backend_->focused_webview_impl(*focused)) {
                    backend_->edit_command_impl(*webview, item);
                }
            }
            return;
        case StandardItem::Services:
        case StandardItem::Hide:
        case StandardItem::HideOthers:
        case StandardItem::ShowAll:
            return;  // not on this platform
    }
}

// ---- menu --------------------------------------------------------------------------------------------

sirm::Result<void, Error> AppCore::install_menu(Menu menu) {
    Menu shown = menu_for_this_platform(menu);
    {
        // Check and store share one lock, so of two callers only one installs. The backend is
        // called after the lock is released.
        std::lock_guard lock(menu_mutex_);
        if (menu_) return sirm::fail(Error(ErrorKind::InvalidArgument, "the application menu is installed already"));
        menu_ = shown;
    }
    backend_->set_menu_impl(shown);
    return {};
}

void AppCore::add_menu_handler(MenuEventHandler handler) {
    std::lock_guard lock(menu_mutex_);
    menu_handlers_.push_back(std::move(handler));
}

std::optional<Menu> AppCore::installed_menu() const {
    std::lock_guard lock(menu_mutex_);
    // A copy of the menu as adapted to the platform, which may differ from the one passed in.
    return menu_;
}

// ---- plugins and the run -----------------------------------------------------------------------------

void AppCore::set_plugins(std::vector<Plugin> plugins, SetupHook setup, RunEventHandler run_handler) {
    plugins_ = std::move(plugins);
    setup_ = std::move(setup);
    run_handler_ = std::move(run_handler);
    // Reads plugins_, so it must come after the move above.
    bridge_.set_page_scripts(context_.page_scripts, plugins_);
}

// Stops at the first failure: later plugins are not initialized, and the build fails with the
// plugin's name and message.
sirm::Result<void, Error> AppCore::initialize_plugins() {
    AppHandle app = handle();
    static const nlohmann::json null_config;
    for (const Plugin& plugin : plugins_) {
        if (!plugin.initialize) continue;
        // A plugin without configuration gets a JSON null, not a missing argument.
        const nlohmann::json* config = context_.plugin_config ? context_.plugin_config(plugin.name) : nullptr;
        sirm::Result<void, std::string> done = [&]() -> sirm::Result<void, std::string> {
            // A thrown standard exception counts as a failure, just like a returned error.
            try {
                return plugin.initialize(app, config != nullptr ? *config : null_config);
            } catch (const std::exception& e) {
                return sirm::fail(std::string(e.what()));
            }
        }();
        if (!done) {
            return sirm::fail(Error(ErrorKind::PluginInitialization,
                                    "failed to initialize plugin `" + plugin.name + "`: " + done.error()));
        }
    }
    return {};
}

// Plugins hear of the event before the application's own handler does.
void AppCore::deliver_run_event(const RunEvent& event) {
    AppHandle app = handle();
    for (const Plugin& plugin : plugins_) {
        if (plugin.on_event) run_guarded("a plugin's run-event handler", [&] { plugin.on_event(app, event); });
    }
    if (run_handler_) run_guarded("the run-event handler", [&] { run_handler_(app, event); });
}

void AppCore::begin_run() {
    // Both are set before the hook: a failed setup still gets its Exit event, and closing the last
    // window within the hook already ends the run.
    begun_ = true;
    running_ = true;
    if (setup_) {
        sirm::Result<void, std::string> done = [&]() -> sirm::Result<void, std::string> {
            try {
                return setup_(handle());
            } catch (const std::exception& e) {
                return sirm::fail(std::string(e.what()));
            }
        }();
        if (!done) {
            std::fprintf(stderr, "error while running the application setup hook: %s\n", done.error().c_str());
            // Ready is not sent after a failed setup. The code is 101 unless an exit was requested
            // earlier.
            request_exit(101);
            return;
        }
    }
    deliver_run_event(RunEvent{RunEvent::Kind::Ready, 0});
}

// Called by App::run and again by App's destructor, so each step must bear repeating.
int AppCore::end_run() {
    // Exit belongs to a run that began; an application built and dropped never ran.
    if (begun_ && !exit_delivered_) {
        // Set before delivery, so a nested call cannot send Exit twice. The windows still exist
        // while the handlers run.
        exit_delivered_ = true;
        deliver_run_event(RunEvent{RunEvent::Kind::Exit, exit_code_.load()});
    }
    // Must be cleared before the windows go, or destroying the last one would request an exit
    // again.
    running_ = false;
    // Nothing posted from now on can run: waiting threads are released with an error.
    queue_.close();
    for (const auto& window : all_windows()) destroy_window(*window);
    return exit_code_.load();
}

void AppCore::request_exit(int code) {
    bool expected = false;
    // Only the first request stores its code; later ones still ask the loop to quit.
    if (exit_requested_.compare_exchange_strong(expected, true)) exit_code_ = code;
    std::weak_ptr<AppCore> weak = weak_from_this();
    auto quit = [weak] {
        if (auto core = weak.lock()) core->backend().quit_loop_impl();
    };
    // The backend's quit runs on the main thread: at once when already there, otherwise as a
    // posted task.
    if (is_main_thread()) {
        quit();
    } else {
        post(quit);
    }
}

void AppCore::request_restart() {
    // Set before the exit request, so that App::run sees it once the loop has ended. It also takes
    // effect when an exit was requested earlier.
    restart_requested_ = true;
    request_exit(0);
}

}  // namespace shell::detail
