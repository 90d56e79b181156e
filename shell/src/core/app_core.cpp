#include "app_core.hpp"

#include <algorithm>

#include "bridge/dispatch.hpp"
#include "bridge/page_link.hpp"
#include "shell/js/page_scripts.hpp"

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "plugin_name.hpp"

namespace shell::detail {

namespace {

// Nothing may escape into the loop: a throwing task or handler is reported and the loop goes on.
template <class F>
void run_guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shell: %s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "shell: %s failed\n", what);
    }
}

}  // namespace

AppCore::AppCore(ContextView context, std::unique_ptr<Backend> backend, EnvLookup env)
    : context_(std::move(context)), backend_(std::move(backend)), env_(std::move(env)) {}

AppCore::~AppCore() { close_queue(); }

// ---- main thread queue -------------------------------------------------------------------------------

void AppCore::post(std::function<void()> task, std::function<void()> on_drop) {
    {
        std::lock_guard lock(queue_mutex_);
        if (!queue_closed_) {
            queue_.push_back(Task{std::move(task), std::move(on_drop)});
            task = nullptr;
        }
    }
    if (task == nullptr) {
        backend_->post_wake_impl();
    } else if (on_drop) {
        on_drop();
    }
}

sirm::Result<void, Error> AppCore::call_on_main(const std::function<void()>& task) {
    if (is_main_thread()) {
        task();
        return {};
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        bool ran = false;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](bool ran) {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->ran = ran;
        wait->done_cv.notify_all();
    };
    // The caller waits until the task has run, so referring to `task` from the main thread is safe.
    post([&task, finish] {
             struct Finish {
                 decltype(finish) f;
                 ~Finish() { f(true); }
             } on_exit{finish};
             task();
         },
         [finish] { finish(false); });
    std::unique_lock lock(wait->mutex);
    wait->done_cv.wait(lock, [&] { return wait->done; });
    if (!wait->ran) return sirm::fail(Error(ErrorKind::EventLoopGone, "the event loop has ended"));
    return {};
}

void AppCore::drain_main_queue() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(queue_mutex_);
        batch.swap(queue_);
    }
    for (Task& task : batch) run_guarded("a main-thread task", task.run);
}

bool AppCore::has_queued_tasks() const {
    std::lock_guard lock(queue_mutex_);
    return !queue_.empty();
}

void AppCore::close_queue() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(queue_mutex_);
        queue_closed_ = true;
        dropped.swap(queue_);
    }
    for (Task& task : dropped) {
        if (task.on_drop) task.on_drop();
    }
}

// ---- registries --------------------------------------------------------------------------------------

std::shared_ptr<WindowRecord> AppCore::find_window(std::string_view label) const {
    std::lock_guard lock(registry_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<WebviewRecord> AppCore::find_webview(std::string_view label) const {
    std::lock_guard lock(registry_mutex_);
    auto it = webviews_.find(label);
    return it == webviews_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WindowRecord>> AppCore::all_windows() const {
    std::lock_guard lock(registry_mutex_);
    return window_order_;
}

std::vector<std::shared_ptr<WebviewRecord>> AppCore::all_webviews() const {
    std::vector<std::shared_ptr<WebviewRecord>> out;
    std::lock_guard lock(registry_mutex_);
    for (const auto& window : window_order_) {
        for (const auto& [label, webview] : webviews_) {
            if (webview->window_label == window->label) out.push_back(webview);
        }
    }
    return out;
}

// ---- windows and web views ---------------------------------------------------------------------------

sirm::Result<std::shared_ptr<WindowRecord>, Error> AppCore::create_window(WindowOptions options) {
    if (options.label.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "a window needs a label"));
    if (find_window(options.label)) {
        return sirm::fail(Error(ErrorKind::LabelInUse, "a window with label '" + options.label + "' exists"));
    }
    if (options.content) {
        if (options.content->label.empty()) options.content->label = options.label;
        if (find_webview(options.content->label)) {
            return sirm::fail(
                Error(ErrorKind::LabelInUse, "a webview with label '" + options.content->label + "' exists"));
        }
    }
    auto window = std::make_shared<WindowRecord>(options.label, weak_from_this());
    SIRM_TRY_VOID(backend_->create_window_impl(*window, options));
    window->scale_factor_hint = backend_->scale_factor_impl(*window);
    {
        std::lock_guard lock(registry_mutex_);
        windows_.emplace(window->label, window);
        window_order_.push_back(window);
    }
    if (options.content) {
        LogicalRect whole{{0, 0}, options.inner_size};
        auto content = add_webview(window, std::move(*options.content), whole, true);
        if (!content) {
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
    webview->page = std::make_shared<PageLink>(
        webview->label, window->label,
        [core = weak_from_this(), view = std::weak_ptr<WebviewRecord>(webview)](
            std::uint64_t document, std::string kind, std::uint64_t id, std::string json) {
            auto self = core.lock();
            if (!self) return;
            self->post([core, view, document, kind = std::move(kind), id, json = std::move(json)] {
                const auto owner = core.lock();
                const auto record = view.lock();
                // The page may have moved on while this waited for the main thread.
                if (!owner || !record || !record->alive.load() || !record->page->is_current(document)) return;
                owner->backend().push_to_page_impl(*record, kind, id, json);
            });
        },
        [view = std::weak_ptr<WebviewRecord>(webview)] {
            const auto record = view.lock();
            return record && record->alive.load();
        });
    // The page API first, told its labels; then the plugins' scripts; then the web view's own.
    std::vector<std::string> scripts = {page_labels_script(webview->label, window->label),
                                        std::string(page_api_script())};
    scripts.insert(scripts.end(), page_scripts_.begin(), page_scripts_.end());
    scripts.insert(scripts.end(), options.initialization_scripts.begin(), options.initialization_scripts.end());
    SIRM_TRY_VOID(backend_->create_webview_impl(*window, *webview, options, scripts));
    window->children.push_back(webview);
    {
        std::lock_guard lock(registry_mutex_);
        webviews_.emplace(webview->label, webview);
    }
    return webview;
}

void AppCore::close_webview(WebviewRecord& webview) {
    // The registry may hold the last reference: keep the record until this operation is done.
    const auto keep = webview.shared_from_this();
    if (!webview.alive.exchange(false)) return;
    backend_->close_webview_impl(webview);
    if (auto window = webview.window.lock()) {
        std::erase_if(window->children, [&](const auto& child) { return child.get() == &webview; });
    }
    std::lock_guard lock(registry_mutex_);
    auto it = webviews_.find(webview.label);
    if (it != webviews_.end() && it->second.get() == &webview) webviews_.erase(it);
}

void AppCore::destroy_window(WindowRecord& window) {
    const auto keep = window.shared_from_this();
    if (!window.alive.exchange(false)) return;
    std::vector<std::shared_ptr<WebviewRecord>> children = window.children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) close_webview(**it);
    window.children.clear();
    backend_->destroy_window_impl(window);
    bool none_left = false;
    {
        std::lock_guard lock(registry_mutex_);
        auto it = windows_.find(window.label);
        if (it != windows_.end() && it->second.get() == &window) windows_.erase(it);
        std::erase_if(window_order_, [&](const auto& w) { return w.get() == &window; });
        none_left = windows_.empty();
    }
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(window.handlers_mutex);
        handlers.swap(window.handlers);
    }
    const WindowEvent destroyed = window_events::Destroyed{};
    for (auto& handler : handlers) run_guarded("a window event handler", [&] { handler(destroyed); });
    // The last window gone ends the loop, as closing the last window of a desktop program does.
    if (none_left && running_.load()) request_exit(0);
}

void AppCore::deliver_window_event(WindowRecord& window, const WindowEvent& event) {
    // A handler may destroy the window and so drop the registry's reference.
    const auto keep = window.shared_from_this();
    if (!window.alive.load()) return;
    if (const auto* resized = std::get_if<window_events::Resized>(&event)) {
        // A web view window's content keeps the window's size.
        const double scale = window.scale_factor_hint > 0 ? window.scale_factor_hint : 1.0;
        for (auto& child : window.children) {
            if (!child->fills_window) continue;
            child->bounds = {{0, 0}, {resized->size.width / scale, resized->size.height / scale}};
            backend_->apply_webview_bounds_impl(*child);
        }
    } else if (const auto* scale = std::get_if<window_events::ScaleFactorChanged>(&event)) {
        window.scale_factor_hint = scale->scale_factor;
    }
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(window.handlers_mutex);
        handlers = window.handlers;
    }
    for (auto& handler : handlers) {
        if (!window.alive.load()) break;
        run_guarded("a window event handler", [&] { handler(event); });
    }
}

void AppCore::handle_close_request(WindowRecord& window) {
    const auto keep = window.shared_from_this();
    if (!window.alive.load()) return;
    auto prevented = std::make_shared<bool>(false);
    deliver_window_event(window, window_events::CloseRequested(prevented));
    if (!*prevented) destroy_window(window);
}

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
    return menu_;
}

// ---- plugins and the run -----------------------------------------------------------------------------

void AppCore::set_plugins(std::vector<Plugin> plugins, SetupHook setup, RunEventHandler run_handler) {
    plugins_ = std::move(plugins);
    setup_ = std::move(setup);
    run_handler_ = std::move(run_handler);
    page_scripts_.clear();
    for (std::string_view script : context_.page_scripts) page_scripts_.emplace_back(script);
    // Plugin scripts in byte order of the plugin names, whatever the registration order.
    std::vector<const Plugin*> by_name;
    for (const Plugin& plugin : plugins_) by_name.push_back(&plugin);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const Plugin* a, const Plugin* b) { return a->name < b->name; });
    for (const Plugin* plugin : by_name) {
        page_scripts_.insert(page_scripts_.end(), plugin->page_scripts.begin(), plugin->page_scripts.end());
    }
}

void AppCore::handle_page_message(WebviewRecord& webview, std::string_view text) {
    const std::shared_ptr<WebviewRecord> record = find_webview(webview.label);
    if (record.get() != &webview) return;  // closed meanwhile
    handle_page_message_of(*this, record, text);
}

void AppCore::page_document_started(WebviewRecord& webview) {
    if (webview.page) webview.page->new_document();
}

sirm::Result<void, Error> AppCore::initialize_plugins() {
    AppHandle app = handle();
    static const nlohmann::json null_config;
    for (const Plugin& plugin : plugins_) {
        if (!plugin.initialize) continue;
        const nlohmann::json* config = context_.plugin_config ? context_.plugin_config(plugin.name) : nullptr;
        sirm::Result<void, std::string> done = [&]() -> sirm::Result<void, std::string> {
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

void AppCore::deliver_run_event(const RunEvent& event) {
    AppHandle app = handle();
    for (const Plugin& plugin : plugins_) {
        if (plugin.on_event) run_guarded("a plugin's run-event handler", [&] { plugin.on_event(app, event); });
    }
    if (run_handler_) run_guarded("the run-event handler", [&] { run_handler_(app, event); });
}

void AppCore::begin_run() {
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
            request_exit(101);
            return;
        }
    }
    deliver_run_event(RunEvent{RunEvent::Kind::Ready, 0});
}

int AppCore::end_run() {
    // Exit belongs to a run that began; an application built and dropped never ran.
    if (begun_ && !exit_delivered_) {
        exit_delivered_ = true;
        deliver_run_event(RunEvent{RunEvent::Kind::Exit, exit_code_.load()});
    }
    running_ = false;
    // Nothing posted from now on can run: waiting threads are released with an error.
    close_queue();
    for (const auto& window : all_windows()) destroy_window(*window);
    return exit_code_.load();
}

void AppCore::request_exit(int code) {
    bool expected = false;
    if (exit_requested_.compare_exchange_strong(expected, true)) exit_code_ = code;
    std::weak_ptr<AppCore> weak = weak_from_this();
    auto quit = [weak] {
        if (auto core = weak.lock()) core->backend().quit_loop_impl();
    };
    if (is_main_thread()) {
        quit();
    } else {
        post(quit);
    }
}

void AppCore::request_restart() {
    restart_requested_ = true;
    request_exit(0);
}

}  // namespace shell::detail
