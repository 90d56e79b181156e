#pragma once
// The application builder and the built application. The thread that builds the application is its main
// thread: it initialises the plugins, runs the event loop and every window operation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context_view.hpp"
#include "shell/app_handle.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/plugin.hpp"
#include "shell/run_event.hpp"
#include "shell/webview.hpp"
#include "shell/window.hpp"
#include "support/result/result.hpp"

namespace shell {

struct AppContext;

namespace detail {
class Backend;
}

// Runs at the loop's Ready event, after the plugins; an error ends the program (a fatal setup failure).
using SetupHook = std::function<sirm::Result<void, std::string>(const AppHandle& app)>;
using RunEventHandler = std::function<void(const AppHandle& app, const RunEvent& event)>;

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    [[nodiscard]] AppHandle handle() const;

    // Runs the event loop on this (the main) thread until the last window is gone or exit is asked; the
    // Exit event reaches every plugin once. Returns the exit code the process should end with. A failing
    // setup hook ends the loop at once with a fatal message on standard error and exit code 101.
    int run();

private:
    friend class AppBuilder;
    explicit App(std::shared_ptr<detail::AppCore> core);
    std::shared_ptr<detail::AppCore> core_;
};

class AppBuilder {
public:
    AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;
    AppBuilder& operator=(AppBuilder&&) noexcept;
    ~AppBuilder();

    AppBuilder& plugin(Plugin plugin);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_run_event(RunEventHandler handler);

    // Builds from the program's context on the backend this program was linked with. The shell holds the
    // context until the application ends.
    sirm::Result<App, Error> build(AppContext context) &&;
    // Builds on the backend this program was linked with. Fails for a plugin with an invalid or repeated
    // name and for a plugin whose initialisation fails.
    sirm::Result<App, Error> build(ContextView context) &&;
    // Builds on the given backend (tests).
    sirm::Result<App, Error> build(ContextView context, std::unique_ptr<detail::Backend> backend) &&;

private:
    std::vector<Plugin> plugins_;
    SetupHook setup_;
    RunEventHandler run_handler_;
};

}  // namespace shell
