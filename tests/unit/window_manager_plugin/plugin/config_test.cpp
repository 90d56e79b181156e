/*
 * Checks how the plugin's configuration is read from JSON: which shapes are accepted, and what
 * text a refusal carries. Two builders give a valid configuration, once as an object and once as a
 * positional array, and the table test derives its inputs by changing one thing in a fresh copy.
 * The reader reports failure through its return value, so the tests look at has_value() before
 * they touch the value or the error.
 */
#include "window_manager_plugin/config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using window_manager_plugin::read_config;
using window_manager_plugin::read_plugin_config;

nlohmann::json builtin_object() {
    return nlohmann::json::parse(R"({
        "bezel_url": "http://localhost/qelt-sirm-bezel/",
        "check_update_interval": 100,
        "default_url": "http://localhost/qelt-tessik-site/",
        "ignore_local_server": false,
        "init_config_urls": ["https://releases.example.invalid/init.json"],
        "menu_url": "http://localhost/qelt-sirm-menu/"
    })");
}

// The same settings by position instead of by key: default, bezel and menu URL, manifest list,
// interval, flag. This order differs from the alphabetical listing in builtin_object(), so an
// element moved here changes its meaning.
nlohmann::json builtin_array() {
    return nlohmann::json::parse(R"([
        "http://localhost/qelt-tessik-site/", "http://localhost/qelt-sirm-bezel/",
        "http://localhost/qelt-sirm-menu/", [], 100, true])");
}

TEST(Config, ReadsTheBuiltInObject) {
    auto config = read_config(builtin_object());
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->default_url.href(), "http://localhost/qelt-tessik-site/");
    EXPECT_EQ(config->bezel_url.href(), "http://localhost/qelt-sirm-bezel/");
    EXPECT_EQ(config->menu_url.href(), "http://localhost/qelt-sirm-menu/");
    ASSERT_EQ(config->init_config_urls.size(), 1u);
    EXPECT_EQ(config->check_update_interval.count(), 100u);
    EXPECT_FALSE(config->ignore_local_server);
}

TEST(Config, AcceptsAndRefusesAsTheReaderRulesSay) {
    struct Case {
        const char* what;
        nlohmann::json value;
        const char* error;  // nullptr: accepted; otherwise a part of the error text
    };
    // Assignment through the key replaces a setting that exists and adds one that does not, which
    // is how "extra" becomes a seventh key.
    auto with = [](const char* key, nlohmann::json v) {
        auto o = builtin_object();
        o[key] = std::move(v);
        return o;
    };
    auto without = [](const char* key) {
        auto o = builtin_object();
        o.erase(key);
        return o;
    };
    // Cuts from or pads at the end: 5 drops the flag, 7 appends the number 1 after it.
    auto array_of = [](std::size_t n) {
        auto a = builtin_array();
        while (a.size() > n) a.erase(a.size() - 1);
        while (a.size() < n) a.push_back(1);
        return a;
    };
    // In the "null" row the first nullptr is the JSON value under test and the text after it is
    // the expected error. The interval rows separate three refusals: 100.0 has the wrong type
    // although it is whole, -1 is an integer with an invalid value, and 0 falls below the minimum
    // of 1 second.
    const Case cases[] = {
        {"a further key is ignored", with("extra", {{"x", 1}}), nullptr},
        {"no manifest endpoints", with("init_config_urls", nlohmann::json::array()), nullptr},
        {"array form", builtin_array(), nullptr},
        {"five elements", array_of(5), "invalid length 5, expected struct Config with 6 elements"},
        {"seven elements", array_of(7), "invalid length 7, expected fewer elements in array"},
        {"first missing key in field order", without("menu_url"), "missing field `menu_url`"},
        {"null", nullptr, "invalid type: null, expected struct Config"},
        {"string", "config", "expected struct Config"},
        {"fraction", with("check_update_interval", 100.5), "invalid type"},
        {"float with zero fraction", with("check_update_interval", 100.0), "invalid type"},
        {"negative", with("check_update_interval", -1), "invalid value"},
        {"string interval", with("check_update_interval", "100"), "invalid type"},
        {"zero interval", with("check_update_interval", 0), "at least 1 second"},
        {"bare word URL", with("default_url", "localhost"), "relative URL without a base"},
        {"path without scheme", with("bezel_url", "/qelt-sirm-bezel/"), "relative URL without a base"},
        {"URL of wrong type", with("menu_url", 5), "invalid type"},
        {"URL list element", with("init_config_urls", {"https://ok.example/", "nope"}), "relative URL"},
        {"flag as text", with("ignore_local_server", "false"), "invalid type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = read_config(c.value);
        if (c.error == nullptr) {
            EXPECT_TRUE(config.has_value()) << config.error();
        } else {
            // An input that is wrongly accepted ends the whole test here, because there is no
            // error text to search; later rows then do not run.
            ASSERT_FALSE(config.has_value());
            EXPECT_NE(config.error().find(c.error), std::string::npos) << config.error();
        }
    }
}

// The plugin-level reader has to add the configuration path and still keep the underlying reason,
// so both parts are searched for in one error.
TEST(Config, PluginErrorsNameTheConfigurationPath) {
    auto config = read_plugin_config(nullptr);
    ASSERT_FALSE(config.has_value());
    EXPECT_NE(config.error().find("plugins.window-manager"), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("invalid type: null, expected struct Config"), std::string::npos);
}

}  // namespace
