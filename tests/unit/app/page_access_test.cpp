// Page calls in the program as built: the built-in context's access table, checked by the shell, with the
// window-manager plugin answering, for the bezel and tab pages of the window the start-up opens.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "config/context.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/headless.hpp"
#include "support/log/capture.hpp"
#include "tests/unit/window_manager_plugin/app_cache/fixture_host.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/version_manager.hpp"
#include "window_manager_plugin/plugin.hpp"

namespace {

using sirm::log::Level;

// A command the pages are granted but the plugin does not implement. The error text therefore
// shows how far a call came: "not found" means it passed the access check, "not allowed" means it
// was stopped there.
constexpr const char* probe = "plugin:window-manager|update_tab_title";
constexpr const char* admitted = "Command update_tab_title not found";  // the plugin's dispatcher answered

// The refusal names the whole key with its plugin prefix, whereas the plugin's own answer names
// the bare command.
std::string refused(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// "http://localhost/x/" with the port put in after the host.
std::string with_port(std::string url, std::uint16_t port) {
    const std::string host = "http://localhost";
    return host + ":" + std::to_string(port) + url.substr(host.size());
}

class PageAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        auto context = sirm::config::build_context();
        ASSERT_TRUE(context.has_value()) << context.error().description;
        // Only the bundle manifest moves to the local host (nothing answers it), so the start-up is quick.
        nlohmann::json object = context->config.plugins.at("window-manager").json();
        object["init_config_urls"] = {host_.url("/init.json")};
        // Both URLs are copied out here because the object is moved into the configuration below.
        default_url_ = object.at("default_url").get<std::string>();
        bezel_url_ = object.at("bezel_url").get<std::string>();
        context->config.plugins.insert_or_assign("window-manager", shell::JsonValue(std::move(object)));

        shell::AppBuilder builder;
        builder.plugin(window_manager_plugin::init_window_manager_plugin());
        auto app = std::move(builder).build(std::move(*context));
        ASSERT_TRUE(app.has_value()) << app.error().text();
        app_.emplace(std::move(app).value());
        driver_.emplace(app_->handle());
        driver_->start();
        // The start-up goes on after start() returns, so the webviews are looked up only once the
        // ready signal has been logged.
        ASSERT_TRUE(driver_->pump_until([&] {
            return capture_.contains(Level::debug, "window_manager_plugin::splash_screen",
                                     "Splash screen ready signal received");
        }));
        driver_->pump();
        // The port is known only from the running app. The configured URLs carry none, while the
        // loaded pages do, hence with_port in the search below.
        port_ = app_->handle().get_state<window_manager_plugin::app_cache::VersionManager>()->http_port();

        for (const auto& label : driver_->window_labels()) {
            const auto window = driver_->window(label);
            for (const auto& child : window->children) {
                const std::string url = driver_->webview(child)->url;
                if (url == with_port(bezel_url_, port_)) bezel_ = child;
                if (url == with_port(default_url_, port_)) tab_ = child;
            }
        }
        // An empty label means no child had the expected URL, and the calls in the tests would
        // have no page to come from.
        ASSERT_FALSE(bezel_.empty());
        ASSERT_FALSE(tab_.empty());
    }
    void TearDown() override {
        // SetUp can stop at a failed assertion before the driver exists.
        if (!driver_) return;
        for (const auto& label : driver_->window_labels()) driver_->request_close(label);
        driver_->finish();
    }

    // The page's answer to one call: the rejection text, or "resolved".
    std::string call(const std::string& webview, const std::string& cmd) {
        // The number of pushes so far is also the index of the next one, so the answer is read
        // from there and earlier pushes are not mistaken for it.
        const std::size_t before = driver_->webview(webview)->pushes.size();
        driver_->call_from_page(webview, nlohmann::json{{"id", ++next_id_}, {"cmd", cmd}, {"args", nlohmann::json::object()}}.dump());
        // A timeout gives a text that equals neither expected answer, so the test fails with a
        // readable message.
        if (!driver_->pump_until([&] { return driver_->webview(webview)->pushes.size() > before; })) return "no answer";
        const auto push = driver_->webview(webview)->pushes.at(before);
        if (push.kind != "reject") return push.kind;
        // The rejection is pushed as a JSON string; parsing removes the quotes and escapes so that
        // it compares with plain text.
        return nlohmann::json::parse(push.json).get<std::string>();
    }

    app_cache_test::TempDir dir_;
    app_cache_test::FixtureHost host_;
    sirm::log::Capture capture_;
    std::optional<shell::App> app_;
    std::optional<shell::headless::Driver> driver_;
    std::string default_url_, bezel_url_, bezel_, tab_;
    std::uint16_t port_ = 0;
    // Raised before each call, so no two calls of a test share an id.
    std::uint64_t next_id_ = 0;
};

TEST_F(PageAccess, OriginsOfTheCallingPage) {
    struct Case {
        const char* page;
        std::string url;  // where the page has gone; empty: as the start-up loaded it (with the port)
        bool admitted;
    };
    const Case cases[] = {
        {"bezel", "", true},
        {"tab", "", true},
        {"bezel", bezel_url_, true},
        {"tab", default_url_, true},
        {"tab", "http://localhost/other/page?q=1#f", true},
        {"tab", "https://localhost/", false},
        {"tab", "https://localhost:" + std::to_string(port_) + "/", false},
        {"tab", "http://127.0.0.1/", false},
        {"tab", "http://127.0.0.1:" + std::to_string(port_) + "/", false},
        {"tab", "http://localhost.example/", false},
        {"tab", "app://localhost/", true},  // the app's own pages are the Local origin
        {"tab", "app://localhost/index.html", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " at " + (c.url.empty() ? "its start-up URL" : c.url));
        const std::string& webview = std::string_view(c.page) == "bezel" ? bezel_ : tab_;
        if (!c.url.empty()) driver_->page_navigated(webview, c.url);
        EXPECT_EQ(call(webview, probe), c.admitted ? admitted : refused(probe));
    }
}

// Both pages are still at their start-up URLs, from which the probe is admitted above, so a
// refusal here is due to the command and not to the origin.
TEST_F(PageAccess, CommandsOutsideTheGrantsAreRefusedFromTrustedPages) {
    for (const char* command : {"close_window", "get_window_state", "save_state"}) {
        const std::string key = std::string("plugin:window-manager|") + command;
        EXPECT_EQ(call(bezel_, key), refused(key));
        EXPECT_EQ(call(tab_, key), refused(key));
    }
}

}  // namespace
