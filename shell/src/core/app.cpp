// The builder, the application and the application handle.
#include "shell/app.hpp"

#include <cstdio>

#include "app_core.hpp"
#include "shell/context.hpp"
#include "plugin_name.hpp"
#include "restart.hpp"

namespace shell {

// ---- AppBuilder --------------------------------------------------------------------------------------

AppBuilder::AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

// Registration order is kept, and both initialization and run events follow it.
AppBuilder& AppBuilder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

// There is one hook: a second call replaces the first, and the same holds for the run-event
// handler.
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_run_event(RunEventHandler handler) {
    run_handler_ = std::move(handler);
    return *this;
}

// Building consumes the builder, since its plugins and hooks move into the core.
sirm::Result<App, Error> AppBuilder::build(ContextView context) && {
    return std::move(*this).build(std::move(context), detail::make_platform_backend());
}

sirm::Result<App, Error> AppBuilder::build(AppContext context) && {
    return std::move(*this).build(context_view_of(std::make_shared<const AppContext>(std::move(context))));
}

// Names are checked before the core exists, so a bad one fails without touching the backend. After
// that the order is fixed: the backend is initialized, the core takes the plugins, and only then
// do they run their own initialization, which may already use the app handle.
sirm::Result<App, Error> AppBuilder::build(ContextView context, std::unique_ptr<detail::Backend> backend) && {
    for (std::size_t i = 0; i < plugins_.size(); ++i) {
        const std::string& name = plugins_[i].name;
        if (!detail::is_valid_plugin_name(name)) {
            return sirm::fail(Error(ErrorKind::InvalidArgument, "invalid plugin name '" + name + "'"));
        }
        // Comparing with the earlier plugins is enough: each pair is met once, when its later
        // member is reached.
        for (std::size_t j = 0; j < i; ++j) {
            if (plugins_[j].name == name) {
                return sirm::fail(Error(ErrorKind::InvalidArgument, "plugin '" + name + "' is registered twice"));
            }
        }
    }
    // The core must be owned by a shared_ptr from here on, because handles and records are made
    // from shared_from_this and weak_from_this.
    auto core = std::make_shared<detail::AppCore>(std::move(context), std::move(backend), process_env());
    SIRM_TRY_VOID(core->backend().init_impl(*core));
    core->set_plugins(std::move(plugins_), std::move(setup_), std::move(run_handler_));
    SIRM_TRY_VOID(core->initialize_plugins());
    return App(std::move(core));
}

// ---- App ---------------------------------------------------------------------------------------------

App::App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
// A moved-from App has no core and skips this. After run() the second end_run does not deliver
// Exit again; for an App that was built but not run it still closes the queue and destroys windows
// made during the build.
App::~App() {
    if (core_) {
        core_->end_run();
        core_->state().clear();
    }
}

AppHandle App::handle() const { return AppHandle(core_); }

int App::run() {
    // The core owns the queue, so a strong reference inside a queued task would keep the core
    // alive through itself.
    std::weak_ptr<detail::AppCore> weak = core_;
    core_->post([weak] {
        if (auto core = weak.lock()) core->begin_run();
    });
    // A plugin may have asked to exit while it was initialized; the loop is then not entered at
    // all.
    if (!core_->exit_requested()) core_->backend().run_loop_impl();
    const int code = core_->end_run();
    // State goes after end_run, so that handlers of the Exit event can still reach it.
    core_->state().clear();
    // Restarting comes last, when the windows are destroyed and the managed state is released.
    if (core_->restart_requested()) detail::restart_process();
    return code;
}

// ---- AppHandle ---------------------------------------------------------------------------------------

const ContextView& AppHandle::context() const { return core_->context(); }
StateRegistry& AppHandle::state() const { return core_->state(); }

sirm::Result<std::filesystem::path, Error> AppHandle::app_data_dir() const {
    return resolve_app_data_dir(core_->context().identifier, core_->env());
}
sirm::Result<std::filesystem::path, Error> AppHandle::app_local_data_dir() const {
    return resolve_app_local_data_dir(core_->context().identifier, core_->env());
}
sirm::Result<std::filesystem::path, Error> AppHandle::app_log_dir() const {
    return resolve_app_log_dir(core_->context().identifier, core_->env());
}

bool AppHandle::is_main_thread() const { return core_->is_main_thread(); }

// Nothing is reported back; call_on_main is the variant that returns an error.
void AppHandle::run_on_main_thread(std::function<void()> task) const { core_->post(std::move(task)); }

sirm::Result<void, Error> AppHandle::call_on_main(const std::function<void()>& task) const {
    return core_->call_on_main(task);
}

// Two failures are possible: the task could not be run on the main thread, or it ran and the
// window could not be made. `made` is filled only by the task, so it may be read only after the
// first check has passed.
sirm::Result<Window, Error> AppHandle::create_window(WindowOptions options) const {
    std::optional<sirm::Result<std::shared_ptr<detail::WindowRecord>, Error>> made;
    SIRM_TRY_VOID(core_->call_on_main([&] { made.emplace(core_->create_window(std::move(options))); }));
    if (!*made) return sirm::fail(std::move(*made).error());
    return Window(std::move(**made));
}

// The returned Window shares the record, not the native window's life: the record stays valid
// after the window is destroyed, with its `alive` flag cleared.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
    auto record = core_->find_window(label);
    if (!record) return std::nullopt;
    return Window(std::move(record));
}

// The list is a copy taken now; windows opened later do not appear in it.
std::vector<Window> AppHandle::windows() const {
    std::vector<Window> out;
    for (auto& record : core_->all_windows()) out.emplace_back(record);
    return out;
}

std::optional<Webview> AppHandle::get_webview(std::string_view label) const {
    auto record = core_->find_webview(label);
    if (!record) return std::nullopt;
    return Webview(std::move(record));
}

std::vector<Webview> AppHandle::webviews() const {
    std::vector<Webview> out;
    for (auto& record : core_->all_webviews()) out.emplace_back(record);
    return out;
}

// Works once per application: install_menu refuses a second menu. As in create_window, the outer
// check covers reaching the main thread and `done` holds the outcome of the installation itself.
sirm::Result<void, Error> AppHandle::set_menu(Menu menu) const {
    std::optional<sirm::Result<void, Error>> done;
    SIRM_TRY_VOID(core_->call_on_main([&] { done.emplace(core_->install_menu(std::move(menu))); }));
    return std::move(*done);
}

// Handlers add up rather than replace each other, and run in the order they were added.
void AppHandle::on_menu_event(MenuEventHandler handler) const { core_->add_menu_handler(std::move(handler)); }

sirm::Result<std::vector<Monitor>, Error> AppHandle::available_monitors() const {
    return run_on_main_thread_and_wait([&] { return core_->backend().monitors_impl(); });
}

sirm::Result<std::string, Error> AppHandle::clipboard_text() const {
    return run_on_main_thread_and_wait([&] { return core_->backend().clipboard_text_impl(); });
}

sirm::Result<void, Error> AppHandle::set_clipboard_text(const std::string& text) const {
    return run_on_main_thread_and_wait([&] { core_->backend().set_clipboard_text_impl(text); });
}

// The event registry reports failure as plain text; the three emit functions turn it into an
// InvalidArgument error.
sirm::Result<void, Error> AppHandle::emit(std::string_view event, const nlohmann::json& payload) const {
    auto sent = core_->events().emit(event, payload);
    if (!sent) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(sent).error()));
    return {};
}

sirm::Result<void, Error> AppHandle::emit_to(std::string_view webview_label, std::string_view event,
                                             const nlohmann::json& payload) const {
    auto sent = core_->events().emit_to(webview_label, event, payload);
    if (!sent) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(sent).error()));
    return {};
}

// The payload is JSON text already and is handed on without being parsed here.
sirm::Result<void, Error> AppHandle::emit_json_to(std::string_view webview_label, std::string_view event,
                                                  std::string_view payload_json) const {
    auto sent = core_->events().emit_json_to(webview_label, event, payload_json);
    if (!sent) return sirm::fail(Error(ErrorKind::InvalidArgument, std::move(sent).error()));
    return {};
}

sirm::Result<void, Error> AppHandle::open_path(const std::string& path_or_url) const {
    if (path_or_url.empty()) return sirm::fail(Error(ErrorKind::InvalidArgument, "nothing to open"));
    return core_->backend().open_path_impl(path_or_url);
}

// The first request decides the code, so exit(3) followed by exit(0) makes App::run return 3.
void AppHandle::exit(int exit_code) const { core_->request_exit(exit_code); }
// Only marks the restart and ends the loop; App::run starts the process again after its cleanup.
void AppHandle::restart() const { core_->request_restart(); }

}  // namespace shell
