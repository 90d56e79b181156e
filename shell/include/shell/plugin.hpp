#pragma once
// A plugin: a name, an initialisation that reads the plugin's configuration object and runs its setup, a
// command handler, a run-event handler and page scripts. Plugins are initialised during the build, on the
// main thread, in registration order; an initialisation error fails the build.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/app_handle.hpp"
#include "shell/invoke.hpp"
#include "shell/run_event.hpp"
#include "support/result/result.hpp"

namespace shell {

struct Plugin {
    // Lower-case letters, digits and "-"; "core" is the shell's own.
    std::string name{};
    // Receives the plugin's object of the context's plugin map (JSON null when there is none). Returns an
    // error text to fail the build.
    std::function<sirm::Result<void, std::string>(const AppHandle& app, const nlohmann::json& config)>
        initialize{};
    CommandHandler on_invoke{};
    std::function<void(const AppHandle& app, const RunEvent& event)> on_event{};
    // Added to every web view's start-up scripts after the shell's own, in plugin order.
    std::vector<std::string> page_scripts{};
};

// An initialisation from a typed configuration reader and a setup that receives what it read. The setup
// runs only when reading succeeded.
template <class Config, class Reader, class Setup>
[[nodiscard]] auto initialize_with_config(Reader reader, Setup setup) {
    return [reader = std::move(reader), setup = std::move(setup)](
               const AppHandle& app, const nlohmann::json& config) -> sirm::Result<void, std::string> {
        sirm::Result<Config, std::string> read = reader(config);
        if (!read) return sirm::fail(std::move(read).error());
        return setup(app, std::move(read).value());
    };
}

}  // namespace shell
