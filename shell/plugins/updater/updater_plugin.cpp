#include "shell/plugins/updater/updater_plugin.hpp"

#include <nlohmann/json.hpp>


namespace shell::updater {
namespace {

// What the plugin read at start: the settings, or why they did not read.
struct UpdaterState {
    sirm::Result<UpdaterSettings, UpdaterError> settings;
};

}  // namespace

Plugin make_plugin() {
    Plugin plugin;
    plugin.name = "updater";
    plugin.initialize = [](const AppHandle& app, const nlohmann::json& config) -> sirm::Result<void, std::string> {
        // Unusable settings never fail the start: the update stage is then passed over.
        app.manage(std::make_shared<UpdaterState>(UpdaterState{read_updater_settings(config)}));
        return {};
    };
    return plugin;
}

sirm::Result<UpdaterBuilder, UpdaterError> updater_builder_from_state(const AppHandle& app) {
    const auto state = app.get_state<UpdaterState>();
    if (!state) return sirm::fail(UpdaterError(UpdaterError::Kind::Settings, "the updater plugin is not registered"));
    if (!state->settings) return sirm::fail(state->settings.error());
    auto current = sirm::semver::parse(app.context().version);
    if (!current) {
        return sirm::fail(UpdaterError(UpdaterError::Kind::Settings,
                                       "the running version is not a semantic version: " + app.context().version));
    }
    UpdaterBuilder builder(*state->settings, *current);
    builder.restart([app] { app.restart(); });
    return builder;
}

}  // namespace shell::updater
