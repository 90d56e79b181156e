#pragma once
// The application handle: copyable, usable from any thread for the application's whole life.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/app_context_view.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/monitor.hpp"
#include "shell/state.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"
#include "support/result/result.hpp"

namespace shell {

namespace detail {
class AppCore;
}

using MenuEventHandler = std::function<void(const class AppHandle& app, const MenuEvent& event)>;

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    [[nodiscard]] const ContextView& context() const;

    // The typed shared-state registry.
    [[nodiscard]] StateRegistry& state() const;
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return state().manage<T>(std::move(value));
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get_state() const {
        return state().get<T>();
    }

    // Per-user folders for the bundle identifier (see paths.hpp). Nothing is created.
    [[nodiscard]] sirm::Result<std::filesystem::path, Error> app_data_dir() const;
    [[nodiscard]] sirm::Result<std::filesystem::path, Error> app_local_data_dir() const;
    [[nodiscard]] sirm::Result<std::filesystem::path, Error> app_log_dir() const;

    // The main thread runs the event loop and every window and web-view operation.
    [[nodiscard]] bool is_main_thread() const;
    // Queues `task` for the main thread and returns at once (also when called there).
    void run_on_main_thread(std::function<void()> task) const;
    // Runs `task` on the main thread and returns its result: inline when already there, otherwise posted and
    // waited for. Fails with EventLoopGone when the loop has ended and the task cannot run.
    template <class F>
    auto run_on_main_thread_and_wait(F task) const -> sirm::Result<std::invoke_result_t<F>, Error> {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            return call_on_main([&] { task(); });
        } else {
            std::optional<R> out;
            sirm::Result<void, Error> ran = call_on_main([&] { out.emplace(task()); });
            if (!ran) return sirm::fail(std::move(ran).error());
            return std::move(*out);
        }
    }

    // Windows.
    sirm::Result<Window, Error> create_window(WindowOptions options) const;
    [[nodiscard]] std::optional<Window> get_window(std::string_view label) const;
    [[nodiscard]] std::vector<Window> windows() const;
    [[nodiscard]] std::optional<Webview> get_webview(std::string_view label) const;
    [[nodiscard]] std::vector<Webview> webviews() const;

    // The desktop's monitors, in the system's order.
    [[nodiscard]] sirm::Result<std::vector<Monitor>, Error> available_monitors() const;

    // The primary monitor (the first when the desktop names none), the one holding a point (physical
    // pixels), and the pointer.
    [[nodiscard]] sirm::Result<std::optional<Monitor>, Error> primary_monitor() const;
    [[nodiscard]] sirm::Result<std::optional<Monitor>, Error> monitor_from_point(PhysicalPosition point) const;
    [[nodiscard]] sirm::Result<PhysicalPosition, Error> cursor_position() const;

    // The application-wide menu, installed once (a second call fails).
    sirm::Result<void, Error> set_menu(Menu menu) const;
    // Menu events with the id of the activated text item, on the main thread.
    void on_menu_event(MenuEventHandler handler) const;

    // Opens a folder, file or URL with the desktop's default handler (an argument vector, never a shell
    // line). Returns once the handler has been started.
    sirm::Result<void, Error> open_path(const std::string& path_or_url) const;

    // The desktop clipboard's text.
    [[nodiscard]] sirm::Result<std::string, Error> clipboard_text() const;
    sirm::Result<void, Error> set_clipboard_text(const std::string& text) const;

    // Events to pages: to every listener of `event`, or to those in the web view labelled `webview_label`.
    // An event name may hold only letters, digits, "-", "/", ":" and "_" (InvalidArgument otherwise).
    sirm::Result<void, Error> emit(std::string_view event, const nlohmann::json& payload) const;
    sirm::Result<void, Error> emit_to(std::string_view webview_label, std::string_view event,
                                      const nlohmann::json& payload) const;
    // The same with a payload that is compact, valid JSON text already: it reaches the pages as written.
    sirm::Result<void, Error> emit_json_to(std::string_view webview_label, std::string_view event,
                                           std::string_view payload_json) const;

    // Ends the event loop through the normal exit path (the Exit run event, then the process ends with
    // `exit_code`).
    void exit(int exit_code) const;
    // Like exit(0), then the process starts itself again.
    void restart() const;

    [[nodiscard]] const std::shared_ptr<detail::AppCore>& core() const { return core_; }

private:
    sirm::Result<void, Error> call_on_main(const std::function<void()>& task) const;

    std::shared_ptr<detail::AppCore> core_;
};

}  // namespace shell
