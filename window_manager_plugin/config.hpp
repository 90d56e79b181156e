#pragma once
// The window-manager plugin's configuration: the "window-manager" object of the built-in configuration.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result/result.hpp"
#include "support/url/url.hpp"

namespace window_manager_plugin {

// Whole seconds, as the configuration states them (an unsigned 64-bit count).
using Seconds = std::chrono::duration<std::uint64_t>;

struct Config {
    sirm::url::Url default_url;
    sirm::url::Url bezel_url;
    sirm::url::Url menu_url;
    std::vector<sirm::url::Url> init_config_urls;
    Seconds check_update_interval{};
    bool ignore_local_server = false;
};

// Reads the object form (all six keys, any order, other keys ignored) or the array form (exactly six
// values in field order). Returns the reader's error text, e.g. "missing field `menu_url`".
[[nodiscard]] sirm::Result<Config, std::string> read_config(const nlohmann::json& value);

// The same with the configuration path in front of the error, as the build reports it.
[[nodiscard]] sirm::Result<Config, std::string> read_plugin_config(const nlohmann::json& value);

}  // namespace window_manager_plugin
