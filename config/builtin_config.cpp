#include "config/builtin_config.hpp"

#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"

namespace sirm::config {
namespace {

template <std::size_t N>
nlohmann::json string_array(const std::array<std::string_view, N>& items) {
    nlohmann::json array = nlohmann::json::array();
    for (std::string_view item : items) array.push_back(std::string(item));
    return array;
}

// nlohmann's object keeps keys in a std::map, so they are stored and written in byte order whatever the
// insertion order; insert them in that order all the same. Unsigned, signed and floating-point numbers
// stay distinct value types.
nlohmann::json updater_object() {
    nlohmann::json object = nlohmann::json::object();
    object["endpoints"] = string_array(build_settings::updater_endpoints);
    object["pubkey"] = std::string(build_settings::update_public_key);
    return object;
}

nlohmann::json window_manager_object() {
    nlohmann::json object = nlohmann::json::object();
    object["bezel_url"] = "http://localhost/qelt-sirm-bezel/";
    object["check_update_interval"] = std::uint64_t{100};
    object["default_url"] = "http://localhost/qelt-tessik-site/";
    object["ignore_local_server"] = false;
    object["init_config_urls"] = string_array(build_settings::init_config_urls);
    object["menu_url"] = "http://localhost/qelt-sirm-menu/";
    return object;
}

}  // namespace

shell::BuiltinConfig make_builtin_config() {
    shell::BuiltinConfig config;

    config.product.product_name = std::string(product_name);
    config.product.version = std::string(product_version);
    config.product.identifier = std::string(bundle_identifier);

    // The program opens every window itself, sets no policy and keeps pages in the plain mode; the access
    // rules travel already resolved in the access table, so the capability list stays empty.
    config.app.policy_rewrite_opt_out = false;
    config.app.page_isolation = shell::PlainPageMode{};
    config.app.with_global_api = true;

    config.build.frontend_dist = shell::FrontendFolder{"../dist"};

    config.bundle.active = true;
    config.bundle.targets = shell::AllPackageTargets{};
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.bundle.windows.allow_downgrades = true;
    config.bundle.windows.webview_runtime_install = shell::WebViewRuntimeDownloadBootstrapper{.silent = true};

    config.plugins.emplace("updater", shell::JsonValue(updater_object()));
    config.plugins.emplace("window-manager", shell::JsonValue(window_manager_object()));
    return config;
}

}  // namespace sirm::config
