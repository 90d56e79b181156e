/*
 * Turns the plugin's JSON configuration into a Config and refuses a value the periodic re-check
 * could not run with. The Codec specialisation lets the JSON library read Seconds, json_record
 * ties each key to its member, and from_dom uses both when read_config asks for a Config.
 * read_plugin_config only puts the configuration path in front of the error, so both entry points
 * accept and refuse the same input.
 */
#include "window_manager_plugin/config.hpp"

#include "support/json/dom.hpp"
#include "support/json/url_text.hpp"

namespace sirm::json {

// A count of whole seconds: an unsigned integer, no fraction or exponent.
template <>
struct Codec<window_manager_plugin::Seconds> {
    using value_type = window_manager_plugin::Seconds;
    static Result<value_type> read(Reader& reader) {
        auto count = Codec<std::uint64_t>::read(reader);
        if (!count) return fail(std::move(count).error());
        // The count is taken over unscaled: a JSON value of 3600 becomes 3600 seconds, one hour.
        return value_type{*count};
    }
    static void write(Writer& writer, const value_type& value) { Codec<std::uint64_t>::write(writer, value.count()); }
};

}  // namespace sirm::json

namespace window_manager_plugin {

// The order of the fields is part of the format, because the array form is matched by position.
constexpr auto json_record(sirm::json::tag<Config>) {
    using sirm::json::field;
    return sirm::json::record("Config", field("default_url", &Config::default_url),
                              field("bezel_url", &Config::bezel_url), field("menu_url", &Config::menu_url),
                              field("init_config_urls", &Config::init_config_urls),
                              field("check_update_interval", &Config::check_update_interval),
                              field("ignore_local_server", &Config::ignore_local_server));
}

sirm::Result<Config, std::string> read_config(const nlohmann::json& value) {
    auto config = sirm::json::from_dom<Config>(value);
    if (!config) return sirm::fail(config.error().text());
    // A zero period would make the periodic re-check spin: refuse it here, where the mistake is made.
    if (config->check_update_interval.count() == 0) {
        return sirm::fail(std::string("invalid value: check_update_interval must be at least 1 second"));
    }
    return std::move(config).value();
}

sirm::Result<Config, std::string> read_plugin_config(const nlohmann::json& value) {
    auto config = read_config(value);
    if (!config) {
        return sirm::fail("failed to read plugins.window-manager from the program's configuration: " +
                          config.error());
    }
    return config;
}

}  // namespace window_manager_plugin
