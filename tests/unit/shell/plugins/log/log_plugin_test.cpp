/*
 * Builds a headless application with the log plugin and checks two things: that building it
 * creates the log file under the user's state folder, and that a page's log call is turned down
 * when the context holds no access table. The state folder is redirected through the environment
 * before the build, and a driver stands in for the window system and the page.
 */
#include "shell/plugins/log/log_plugin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "support/log/capture.hpp"

namespace shell::log {
namespace {

TEST(LogPlugin, WritesTheLogFileAndAnswersPageLogCalls) {
    // Not const, because mkdtemp writes the name it chose over the X characters in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "sirm-log-plugin-XXXXXX").string();
    // A new folder for each run. XDG_STATE_HOME has to point to it before the application is
    // built, since the log file is expected right after the build.
    const std::filesystem::path state(::mkdtemp(pattern.data()));
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);

    // No access table is filled in here, and the refusal tested further down depends on that.
    ContextView context;
    context.identifier = "com.example.logplugin";
    context.product_name = "Log";
    context.version = "1.0.0";
    AppBuilder builder;
    builder.plugin(make_plugin());
    auto app = std::move(builder).build(context);
    ASSERT_TRUE(app) << app.error().text();
    // The identifier from the context names the folder below the state directory.
    const auto file = state / "com.example.logplugin" / "logs" / "app.log";
    EXPECT_TRUE(std::filesystem::exists(file));

    headless::Driver driver(app->handle());
    driver.start();
    sirm::log::Capture capture;
    WindowOptions options;
    options.label = "w";
    options.content = WebviewOptions{.label = "page", .url = WebviewUrl::app("/")};
    ASSERT_TRUE(app->handle().create_window(std::move(options)));
    // Local pages pass only with a table; without one every plugin call is refused before the plugin.
    driver.call_from_page("page", R"({"id":1,"cmd":"plugin:log|log","args":{"level":"info","message":"hi"}})");
    // The call is made from the page's side; pumping lets the application handle it and push its
    // reply to the webview.
    driver.pump();
    const auto pushes = driver.webview("page")->pushes;
    ASSERT_EQ(pushes.size(), 1U);
    EXPECT_EQ(pushes[0].kind, "reject");
    // The payload is JSON text, so the message is a quoted string and has to be parsed before it
    // is compared.
    EXPECT_EQ(nlohmann::json::parse(pushes[0].json), "Command plugin:log|log not allowed by ACL");
    driver.finish();
    // The log is shut down before its folder is removed, because the log file lies in there.
    sirm::log::shutdown();
    std::filesystem::remove_all(state);
}

}  // namespace
}  // namespace shell::log
