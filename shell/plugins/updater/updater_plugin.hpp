#pragma once
// The updater plugin: keeps the "updater" settings for the program's update stage.
//
//   auto builder = shell::updater::updater_builder_from_state(app);   // the settings read at start
//   auto updater = builder.build();                                   // fails: no key, bad key, no endpoint
//   auto update = updater->check();                                   // on the blocking pool
#include "shell/plugin.hpp"
#include "shell/plugins/updater/updater.hpp"

namespace shell::updater {

[[nodiscard]] Plugin make_plugin();

// A builder from the settings the plugin read, for the running version, restarting through the app's
// normal exit path after an install. Fails when the plugin is not registered or its settings did not read.
[[nodiscard]] sirm::Result<UpdaterBuilder, UpdaterError> updater_builder_from_state(const AppHandle& app);

}  // namespace shell::updater
