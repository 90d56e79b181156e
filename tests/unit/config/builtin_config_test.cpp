/*
 * Pins the built-in configuration: product values, the app, build and bundle sections, and the
 * plugin objects. The fixture makes a fresh configuration for each test, and plugin objects are
 * read through one helper. Values that come from the build settings are compared with those
 * settings instead of being repeated here, so they can change without edits to the tests as long
 * as the lists keep their shape.
 */
#include "config/builtin_config.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <variant>

#include "config/build_settings.hpp"

namespace sirm::config {
namespace {

class BuiltinConfigTest : public ::testing::Test {
  protected:
    shell::BuiltinConfig config = make_builtin_config();

    // The name must be a configured plugin, because the pointer is dereferenced after a check that
    // does not stop the test. Tests for absent plugins call plugin_config directly and compare
    // with null.
    const nlohmann::json& plugin(std::string_view name) {
        const shell::JsonValue* value = config.plugin_config(name);
        EXPECT_NE(value, nullptr) << name;
        return value->json();
    }
};

TEST_F(BuiltinConfigTest, ProductValues) {
    EXPECT_EQ(config.product.product_name, "QELT Sirm");
    EXPECT_EQ(config.product.version, "0.84.0");
    EXPECT_EQ(config.product.identifier, "com.harbenwrights.pewk.qelt.sirm");
    // Unset is not the same as empty here: these two must hold no value at all.
    EXPECT_FALSE(config.product.main_executable_name.has_value());
    EXPECT_FALSE(config.product.schema_reference.has_value());
}

TEST_F(BuiltinConfigTest, AppBuildAndBundleSections) {
    const auto& app = config.app;
    EXPECT_TRUE(app.windows.empty());
    // One expression covers several optional settings, and any that is set makes it true. A
    // failure therefore does not tell which one it was.
    EXPECT_FALSE(app.security_policy || app.development_security_policy || app.response_headers ||
                 app.tray_icon);
    EXPECT_TRUE(app.capabilities.empty());
    // This setting is a variant. Reading it as a bool throws if it holds another alternative, so
    // the line checks the kind as well as the value.
    EXPECT_EQ(std::get<bool>(app.policy_rewrite_opt_out), false);
    EXPECT_FALSE(app.asset_protocol.enabled);
    EXPECT_TRUE(std::holds_alternative<shell::PlainPageMode>(app.page_isolation));
    EXPECT_FALSE(app.freeze_prototype || app.macos_private_interfaces ||
                 app.identifier_as_gtk_application_id);
    EXPECT_TRUE(app.with_global_api);

    EXPECT_EQ(std::get<shell::FrontendFolder>(config.build.frontend_dist).path, "../dist");
    EXPECT_FALSE(config.build.development_url || config.build.features);
    EXPECT_FALSE(config.build.remove_unused_commands);

    const auto& bundle = config.bundle;
    EXPECT_TRUE(bundle.active);
    EXPECT_TRUE(std::holds_alternative<shell::AllPackageTargets>(bundle.targets));
    EXPECT_FALSE(bundle.updater_artefacts);
    EXPECT_EQ(bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_TRUE(bundle.windows.allow_downgrades);
    EXPECT_FALSE(bundle.windows.sign_command || bundle.windows.timestamp_protocol);
    EXPECT_EQ(bundle.linux_packaging.rpm_release, "1");
    // System versions are text, which keeps the trailing zero of "14.0", while the Android level
    // is a plain number.
    EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
    EXPECT_EQ(bundle.ios.minimum_system_version, "14.0");
    EXPECT_EQ(bundle.android.minimum_sdk_version, 24u);
}

TEST_F(BuiltinConfigTest, PluginMapHoldsExactlyTheTwoObjects) {
    EXPECT_EQ(config.plugins.size(), 2u);
    // A plugin without configuration gives null, not an empty object. The opener and log plugins
    // have permission manifests but no object here.
    EXPECT_EQ(config.plugin_config("opener"), nullptr);
    EXPECT_EQ(config.plugin_config("log"), nullptr);
    EXPECT_TRUE(plugin("updater").is_object());
    EXPECT_TRUE(plugin("window-manager").is_object());
}

TEST_F(BuiltinConfigTest, WindowManagerObjectKeepsKeyOrderAndTypes) {
    const auto& wm = plugin("window-manager");
    // Comparing the dumped text checks key order, value types and the absence of extra keys in one
    // go. Keys come out sorted, so "ignore_local_server" stands before "init_config_urls". Only
    // the first URL from the settings is spliced in, so a second one would need this text
    // extended, and the URL must hold no character that JSON escapes.
    EXPECT_EQ(config.plugin_config("window-manager")->dump(),
              R"({"bezel_url":"http://localhost/qelt-sirm-bezel/","check_update_interval":100,)"
              R"("default_url":"http://localhost/qelt-tessik-site/","ignore_local_server":false,)"
              R"("init_config_urls":[")" +
                  std::string(build_settings::init_config_urls[0]) +
                  R"("],"menu_url":"http://localhost/qelt-sirm-menu/"})");
    // The JSON library keeps signed and unsigned integers apart: a 100 stored from a signed int
    // would fail here although it prints the same.
    EXPECT_TRUE(wm.at("check_update_interval").is_number_unsigned());
    EXPECT_EQ(wm.at("check_update_interval").get<std::uint64_t>(), 100u);
    EXPECT_TRUE(wm.at("ignore_local_server").is_boolean());
    EXPECT_EQ(wm.at("init_config_urls").size(), build_settings::init_config_urls.size());
}

TEST_F(BuiltinConfigTest, UpdaterObjectCarriesTheBuildSettings) {
    const auto& updater = plugin("updater");
    std::vector<std::string> keys;
    for (const auto& [key, value] : updater.items()) keys.push_back(key);
    // Comparing the full key list, which is iterated in sorted order, also catches an added key.
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey"}));
    // The sizes must agree before the first endpoint is read; a mismatch ends the test here.
    ASSERT_EQ(updater.at("endpoints").size(), build_settings::updater_endpoints.size());
    EXPECT_EQ(updater.at("endpoints")[0], std::string(build_settings::updater_endpoints[0]));
    EXPECT_EQ(updater.at("pubkey"), std::string(build_settings::update_public_key));
}

}  // namespace
}  // namespace sirm::config
