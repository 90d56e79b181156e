#pragma once
// The application's shared core: context and state, the windows and web views with their events, menu,
// plugins and the run's life cycle. The main-thread queue, the registry of live records and the page
// bridge are parts of their own that it holds. Handles reach it through weak references.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend.hpp"
#include "main_thread_queue.hpp"
#include "page_bridge.hpp"
#include "record_registry.hpp"
#include "page_menu/menu_roles.hpp"
#include "tray/tray_icon.hpp"
#include "records.hpp"
#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace shell::detail {

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    AppCore(ContextView context, std::unique_ptr<Backend> backend, EnvLookup env);
    ~AppCore();

    [[nodiscard]] const ContextView& context() const { return context_; }
    [[nodiscard]] StateRegistry& state() { return state_; }
    [[nodiscard]] Backend& backend() { return *backend_; }
    [[nodiscard]] const EnvLookup& env() const { return env_; }

    // ---- main thread (see MainThreadQueue) ---------------------------------------------------------
    [[nodiscard]] bool is_main_thread() const { return queue_.is_main_thread(); }
    void post(std::function<void()> task, std::function<void()> on_drop = {}) {
        queue_.post(std::move(task), std::move(on_drop));
    }
    sirm::Result<void, Error> call_on_main(const std::function<void()>& task) { return queue_.call_on_main(task); }
    void drain_main_queue() { queue_.drain(); }
    [[nodiscard]] bool has_queued_tasks() const { return queue_.has_queued_tasks(); }

    // ---- registries (any thread; see RecordRegistry) ------------------------------------------------
    [[nodiscard]] std::shared_ptr<WindowRecord> find_window(std::string_view label) const {
        return registry_.find_window(label);
    }
    [[nodiscard]] std::shared_ptr<WebviewRecord> find_webview(std::string_view label) const {
        return registry_.find_webview(label);
    }
    [[nodiscard]] std::vector<std::shared_ptr<WindowRecord>> all_windows() const { return registry_.all_windows(); }
    [[nodiscard]] std::vector<std::shared_ptr<WebviewRecord>> all_webviews() const {
        return registry_.all_webviews();
    }

    // ---- windows and web views (main thread) -------------------------------------------------------
    sirm::Result<std::shared_ptr<WindowRecord>, Error> create_window(WindowOptions options);
    sirm::Result<std::shared_ptr<WebviewRecord>, Error> add_webview(const std::shared_ptr<WindowRecord>& window,
                                                                    WebviewOptions options, LogicalRect bounds,
                                                                    bool fills_window);
    void destroy_window(WindowRecord& window);
    void close_webview(WebviewRecord& webview);
    // The page bridge (see PageBridge).
    void handle_page_message(WebviewRecord& webview, std::string_view text, std::shared_ptr<CallReply> reply = {}) {
        bridge_.handle_page_message(*this, webview, text, std::move(reply));
    }
    static void page_document_started(WebviewRecord& webview) { PageBridge::page_document_started(webview); }
    [[nodiscard]] EventRegistry& events() { return bridge_.events(); }
    // Page menus shown as the application menu or a window's menu bar, and the pages' tray icons.
    [[nodiscard]] MenuRoles& menu_roles() { return menu_roles_; }
    [[nodiscard]] TrayRegistry& trays() { return trays_; }
    // Events from the backend.
    void deliver_window_event(WindowRecord& window, const WindowEvent& event);
    void handle_close_request(WindowRecord& window);
    void deliver_menu_event(const std::string& id);
    void perform_standard_item(StandardItem item);

    // ---- menu --------------------------------------------------------------------------------------
    sirm::Result<void, Error> install_menu(Menu menu);  // main thread
    void add_menu_handler(MenuEventHandler handler);
    [[nodiscard]] std::optional<Menu> installed_menu() const;

    // ---- plugins and the run -----------------------------------------------------------------------
    void set_plugins(std::vector<Plugin> plugins, SetupHook setup, RunEventHandler run_handler);
    [[nodiscard]] const std::vector<Plugin>& plugins() const { return plugins_; }
    // Initialises the plugins in order (main thread, during the build).
    sirm::Result<void, Error> initialize_plugins();
    // Ready: the setup hook, then the run event to every plugin and the run handler.
    void begin_run();
    // Exit: the run event once, then windows destroyed and state released; returns the exit code.
    int end_run();
    // Any thread: ends the loop with `code` (the first request decides the code).
    void request_exit(int code);
    void request_restart();
    [[nodiscard]] bool exit_requested() const { return exit_requested_.load(); }
    [[nodiscard]] bool restart_requested() const { return restart_requested_.load(); }
    [[nodiscard]] int exit_code() const { return exit_code_.load(); }
    // The loop runs (or, in tests, is driven): windows going to zero ends it.
    [[nodiscard]] bool running() const { return running_.load(); }

    AppHandle handle() { return AppHandle(shared_from_this()); }

private:
    void deliver_run_event(const RunEvent& event);

    ContextView context_;
    std::unique_ptr<Backend> backend_;
    EnvLookup env_;
    StateRegistry state_;
    MainThreadQueue queue_{*backend_};
    RecordRegistry registry_;
    PageBridge bridge_;
    MenuRoles menu_roles_{*backend_};
    TrayRegistry trays_;

    mutable std::mutex menu_mutex_;
    std::optional<Menu> menu_;
    std::vector<MenuEventHandler> menu_handlers_;

    std::vector<Plugin> plugins_;
    SetupHook setup_;
    RunEventHandler run_handler_;

    std::atomic<bool> running_{false};
    std::atomic<bool> exit_requested_{false};
    std::atomic<bool> restart_requested_{false};
    std::atomic<int> exit_code_{0};
    bool begun_ = false;  // main thread
    bool exit_delivered_ = false;
};

// Runs `body(core, record)` on the main thread for a live record.
template <class R, class Record, class Body>
sirm::Result<R, Error> on_main_with(const std::shared_ptr<Record>& record, Body&& body) {
    std::shared_ptr<AppCore> core = record->core.lock();
    if (!core) return sirm::fail(Error(ErrorKind::EventLoopGone, "the application has ended"));
    std::optional<sirm::Result<R, Error>> out;
    sirm::Result<void, Error> ran = core->call_on_main([&] {
        if (!record->alive.load()) {
            out.emplace(sirm::fail(Error(ErrorKind::Closed, "'" + record->label + "' is closed")));
        } else {
            out.emplace(body(*core, *record));
        }
    });
    if (!ran) return sirm::fail(std::move(ran).error());
    return std::move(*out);
}

}  // namespace shell::detail
