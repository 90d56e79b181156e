#include "app/src/run_app.hpp"

#include <cstdio>
#include <utility>

#include "app/src/context_thread.hpp"
#include "app/src/setup_app.hpp"
#include "shell/app.hpp"
#include "shell/plugins/clipboard-manager/clipboard_plugin.hpp"
#include "shell/plugins/log/log_plugin.hpp"
#include "shell/plugins/opener/opener_plugin.hpp"
#include "shell/plugins/os/os_plugin.hpp"
#include "shell/plugins/process/process_plugin.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/log/init.hpp"
#include "window_manager_plugin/src/plugin.hpp"

namespace qelt_sirm {
namespace {

constexpr int fatal_exit_code = 101;

sirm::log::Settings logging_settings() {
    sirm::log::Settings settings;  // the folder is the app's log folder, filled in by the plugin
    settings.file_name = "app";
    settings.to_stdout = true;
    settings.max_level = sirm::log::Level::debug;
    return settings;
}

}  // namespace

int run_app() {
    shell::AppBuilder builder;
    builder.plugin(shell::updater::make_plugin());
    builder.plugin(shell::log::make_plugin(logging_settings()));
    builder.plugin(window_manager_plugin::init_window_manager_plugin());
    builder.plugin(shell::os::make_plugin());
    builder.plugin(shell::process::make_plugin());
    builder.plugin(shell::clipboard::make_plugin());
    builder.plugin(shell::opener::make_plugin());
    builder.setup(setup_app);

    auto context = run_on_big_stack(create_context_on_big_stack);
    if (!context) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", context.error().c_str());
        return fatal_exit_code;
    }
    if (!context->has_value()) {
        std::fprintf(stderr, "failed to create the built-in application context\n");
        return fatal_exit_code;
    }

    auto app = std::move(builder).build(std::move(**context));
    if (!app) {
        std::fprintf(stderr, "error while running the application: %s\n", app.error().text().c_str());
        return fatal_exit_code;
    }
    return app->run();
}

}  // namespace qelt_sirm
