#include "app/src/run_app.hpp"

#include <cstdio>
#include <utility>

#include "app/src/context_thread.hpp"
#include "app/src/setup_app.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/plugins/clipboard-manager/clipboard_plugin.hpp"
#include "shell/plugins/log/log_plugin.hpp"
#include "shell/plugins/opener/opener_plugin.hpp"
#include "shell/plugins/os/os_plugin.hpp"
#include "shell/plugins/process/process_plugin.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/curl/curl_library.hpp"
#include "support/log/init.hpp"
#include "window_manager_plugin/plugin.hpp"

namespace qelt_sirm {
namespace {

constexpr int fatal_exit_code = 101;

sirm::log::Settings logging_settings() {
    sirm::log::Settings settings;  // the folder is the app's log folder, filled in by the plugin
    settings.file_name = "app";
    settings.to_stdout = true;
    settings.max_level = sirm::log::Level::debug;
    settings.write_behind = true;  // the UI thread logs on every page call: it must not wait for the disk
    return settings;
}

}  // namespace

std::vector<shell::Plugin> program_plugins() {
    std::vector<shell::Plugin> plugins;
    plugins.push_back(shell::updater::make_plugin());
    plugins.push_back(shell::log::make_plugin(logging_settings()));
    plugins.push_back(window_manager_plugin::init_window_manager_plugin());
    plugins.push_back(shell::os::make_plugin());
    plugins.push_back(shell::process::make_plugin());
    plugins.push_back(shell::clipboard::make_plugin());
    plugins.push_back(shell::opener::make_plugin());
    return plugins;
}

int run_app(const ContextFactory& make_context) {
    // The first transfers (the update check, the bundles' versions) are made as soon as the web context is
    // up; libcurl is loaded meanwhile, beside the toolkit's and the web engine's set-up.
    const sirm::curl::BackgroundLoad load_curl;

    shell::AppBuilder builder;
    for (shell::Plugin& plugin : program_plugins()) builder.plugin(std::move(plugin));
    builder.setup(setup_app);

    auto context = run_on_big_stack(make_context);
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

int run_app() { return run_app(create_context_on_big_stack); }

}  // namespace qelt_sirm
