#pragma once
// The application's shared core: context, state, registries of live windows and web views, the main-thread
// queue, menu, plugins and the run's life cycle. Handles reach it through weak references.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend.hpp"
#include "bridge/event_registry.hpp"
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

    // ---- main thread -------------------------------------------------------------------------------
    [[nodiscard]] bool is_main_thread() const { return backend_->is_main_thread_impl(); }
    // Queues a task for the main thread. `on_drop` runs instead when the loop has ended and the task never
    // will.
    void post(std::function<void()> task, std::function<void()> on_drop = {});
    // Inline on the main thread, otherwise posted and waited for.
    sirm::Result<void, Error> call_on_main(const std::function<void()>& task);
    // Backends call this on the main thread when woken.
    void drain_main_queue();
    [[nodiscard]] bool has_queued_tasks() const;

    // ---- registries (any thread) --------------------------------------------------------------------
    [[nodiscard]] std::shared_ptr<WindowRecord> find_window(std::string_view label) const;
    [[nodiscard]] std::shared_ptr<WebviewRecord> find_webview(std::string_view label) const;
    [[nodiscard]] std::vector<std::shared_ptr<WindowRecord>> all_windows() const;
    [[nodiscard]] std::vector<std::shared_ptr<WebviewRecord>> all_webviews() const;

    // ---- windows and web views (main thread) -------------------------------------------------------
    sirm::Result<std::shared_ptr<WindowRecord>, Error> create_window(WindowOptions options);
    sirm::Result<std::shared_ptr<WebviewRecord>, Error> add_webview(const std::shared_ptr<WindowRecord>& window,
                                                                    WebviewOptions options, LogicalRect bounds,
                                                                    bool fills_window);
    void destroy_window(WindowRecord& window);
    void close_webview(WebviewRecord& webview);
    // The page bridge: a call from a page, and a new document in a web view (navigation, reload).
    void handle_page_message(WebviewRecord& webview, std::string_view text);
    void page_document_started(WebviewRecord& webview);
    [[nodiscard]] EventRegistry& events() { return events_; }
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
    struct Task {
        std::function<void()> run;
        std::function<void()> on_drop;
    };
    void close_queue();
    void deliver_run_event(const RunEvent& event);

    ContextView context_;
    std::unique_ptr<Backend> backend_;
    EnvLookup env_;
    StateRegistry state_;

    mutable std::mutex queue_mutex_;
    std::deque<Task> queue_;
    bool queue_closed_ = false;

    mutable std::mutex registry_mutex_;
    std::map<std::string, std::shared_ptr<WindowRecord>, std::less<>> windows_;
    std::map<std::string, std::shared_ptr<WebviewRecord>, std::less<>> webviews_;
    std::vector<std::shared_ptr<WindowRecord>> window_order_;  // creation order, for listings

    EventRegistry events_;

    mutable std::mutex menu_mutex_;
    std::optional<Menu> menu_;
    std::vector<MenuEventHandler> menu_handlers_;

    std::vector<Plugin> plugins_;
    SetupHook setup_;
    RunEventHandler run_handler_;
    std::vector<std::string> page_scripts_;  // the context's scripts, then each plugin's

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
