#pragma once
// The application context: everything the shell is built from, made once at start from built-in data
// (the configuration, the built-in frontend, the window icon, the product information, the page scripts
// and the access authority). Nothing changes it afterwards except the authority's scope caches.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "shell/access_table.hpp"
#include "shell/asset_table.hpp"
#include "shell/permissions.hpp"
#include "support/semver/version.hpp"

namespace shell {

// ---- Built-in configuration ------------------------------------------------------------------------

struct ProductValues {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;  // names the per-user data and log folders
    std::optional<std::string> main_executable_name;
    std::optional<std::string> schema_reference;
};

// A window the shell would create on its own at start (the program creates every window itself).
struct WindowSettings {
    std::string label;
    std::string url;
};

// Content-security-policy directive name to its sources.
using SecurityPolicy = std::map<std::string, std::vector<std::string>, std::less<>>;
using HeaderSet = std::map<std::string, std::string, std::less<>>;

// Either one switch for every directive or the list of directives the shell must leave unmodified.
using PolicyRewriteOptOut = std::variant<bool, std::vector<std::string>>;

struct AssetProtocolSettings {
    bool enabled = false;
    std::vector<std::string> allowed_paths;
};

struct PlainPageMode {
    friend bool operator==(const PlainPageMode&, const PlainPageMode&) = default;
};
struct IsolatedPageMode {
    std::string folder;
};
using PageIsolation = std::variant<PlainPageMode, IsolatedPageMode>;

struct TraySettings {
    std::string icon_path;
    std::optional<std::string> tooltip;
};

struct AppSection {
    std::vector<WindowSettings> windows;
    std::optional<SecurityPolicy> security_policy;
    std::optional<SecurityPolicy> development_security_policy;
    std::optional<HeaderSet> response_headers;
    std::vector<std::string> capabilities;
    PolicyRewriteOptOut policy_rewrite_opt_out = false;
    AssetProtocolSettings asset_protocol;
    PageIsolation page_isolation = PlainPageMode{};
    bool freeze_prototype = false;
    std::optional<TraySettings> tray_icon;
    bool macos_private_interfaces = false;
    bool with_global_api = false;  // put the shell's page API object into every page
    bool identifier_as_gtk_application_id = false;
};

struct FrontendUrl {
    std::string url;
};
struct FrontendFolder {
    std::string path;
};
struct FrontendFiles {
    std::vector<std::string> paths;
};
using FrontendSource = std::variant<FrontendUrl, FrontendFolder, FrontendFiles>;

struct BuildSection {
    FrontendSource frontend_dist = FrontendFolder{};
    std::optional<std::string> development_url;
    std::optional<std::string> runner;
    std::optional<std::string> before_development_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_packaging_command;
    std::optional<std::vector<std::string>> features;
    bool remove_unused_commands = false;
    std::vector<std::string> additional_watch_folders;
};

struct AllPackageTargets {
    friend bool operator==(const AllPackageTargets&, const AllPackageTargets&) = default;
};
using PackageTargets = std::variant<AllPackageTargets, std::string, std::vector<std::string>>;

struct WebViewRuntimeDownloadBootstrapper {
    bool silent = true;
};
struct WebViewRuntimeSkip {
    friend bool operator==(const WebViewRuntimeSkip&, const WebViewRuntimeSkip&) = default;
};
using WebViewRuntimeInstall = std::variant<WebViewRuntimeDownloadBootstrapper, WebViewRuntimeSkip>;

struct InstallerSettings {
    std::optional<std::string> template_path;
    std::vector<std::string> languages;
};

struct WindowsPackaging {
    std::optional<std::string> digest_algorithm;
    std::optional<std::string> certificate_thumbprint;
    std::optional<std::string> timestamp_url;
    bool timestamp_protocol = false;
    std::optional<std::string> sign_command;
    bool allow_downgrades = true;
    WebViewRuntimeInstall webview_runtime_install = WebViewRuntimeDownloadBootstrapper{};
    std::optional<InstallerSettings> msi_installer;
    std::optional<InstallerSettings> exe_installer;
};

struct LinuxPackaging {
    std::string rpm_release = "1";
    std::uint32_t rpm_epoch = 0;
};

// A field left empty keeps the packager's own default placement.
struct DiskImageLayout {
    std::optional<std::string> background;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;
};

struct MacOsPackaging {
    std::string minimum_system_version = "10.13";
    DiskImageLayout disk_image;
};

struct IosPackaging {
    std::string minimum_system_version = "14.0";
};

struct AndroidPackaging {
    std::uint32_t minimum_sdk_version = 24;
};

struct BundleSection {
    bool active = false;
    PackageTargets targets = AllPackageTargets{};
    bool updater_artefacts = false;
    std::vector<std::string> icons;
    std::optional<std::string> publisher;
    std::optional<std::string> home_page;
    std::optional<std::string> copyright;
    std::optional<std::string> licence;
    std::optional<std::string> licence_file;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::optional<std::vector<std::string>> resources;
    std::optional<std::vector<std::string>> file_associations;
    std::optional<std::vector<std::string>> external_programs;
    bool local_tools_folder = false;
    WindowsPackaging windows;
    LinuxPackaging linux_packaging;
    MacOsPackaging macos;
    IosPackaging ios;
    AndroidPackaging android;
};

// Plugin name to that plugin's configuration object. Objects keep their keys in byte order and numbers
// keep integers (signed and unsigned) apart from floating point.
using PluginConfigs = std::unordered_map<std::string, JsonValue>;

struct BuiltinConfig {
    ProductValues product;
    AppSection app;
    BuildSection build;
    BundleSection bundle;
    PluginConfigs plugins;

    // The plugin's configuration object, or null when the plugin has none.
    [[nodiscard]] const JsonValue* plugin_config(std::string_view plugin_name) const {
        const auto it = plugins.find(std::string(plugin_name));
        return it == plugins.end() ? nullptr : &it->second;
    }
};

// ---- The context record ----------------------------------------------------------------------------

// Straight-alpha RGBA rows, top to bottom, no padding. The pixels are constant program data.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;
};

struct ProductInfo {
    std::string name;
    sirm::semver::Version version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

enum class IsolationMode : std::uint8_t {
    Plain,  // pages call the shell directly; nothing to isolate them with
};

struct AppContext {
    BuiltinConfig config;
    std::unique_ptr<const AssetTable> assets;
    RgbaImage default_window_icon;
    ProductInfo product_info;
    IsolationMode isolation_mode = IsolationMode::Plain;
    AccessAuthority authority;
    // The page scripts run in every web view after the shell's own start-up scripts, in list order. The
    // texts belong to the shell's page bridge, which puts its API script first and then one script per
    // plugin in byte order of the plugin names. The list is present (the page API is on) and the
    // context leaves it empty: the shell fills this slot with its scripts when it is built.
    std::optional<std::vector<std::string_view>> global_api_scripts;
};

}  // namespace shell
