#pragma once
// A headless application with windows whose pages call the shell's commands, as a page's script would.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/headless.hpp"

namespace shell::testing {

using Answer = std::pair<std::string, nlohmann::json>;  // "resolve" or "reject", and the value

inline constexpr const char* tab_url = "http://localhost:4000/app/";

class PageFixture : public ::testing::Test {
protected:
    // The application on `context`; `plugins` are registered before it is built.
    void start(std::shared_ptr<const AppContext> context, std::vector<Plugin> plugins = {}) {
        AppBuilder builder;
        for (Plugin& plugin : plugins) builder.plugin(std::move(plugin));
        auto built = std::move(builder).build(context_view_of(std::move(context)));
        ASSERT_TRUE(built) << built.error().text();
        app_.emplace(std::move(built).value());
        driver_.emplace(app_->handle());
        driver_->start();
    }
    void TearDown() override {
        if (driver_) driver_->finish();
    }

    // A window whose content web view shows a tab page.
    Window open_window(const std::string& label, const std::string& webview_label,
                       LogicalSize size = {800, 600}, std::optional<LogicalPosition> position = LogicalPosition{100, 50}) {
        WindowOptions options;
        options.label = label;
        options.title = label;
        options.inner_size = size;
        options.position = position;
        options.content = WebviewOptions{.label = webview_label, .url = WebviewUrl::external(tab_url)};
        auto made = app_->handle().create_window(std::move(options));
        EXPECT_TRUE(made) << made.error().text();
        return *made;
    }

    std::vector<headless::PagePush> pushes(const std::string& webview) { return driver_->webview(webview)->pushes; }

    // Sends a call from the page in `webview` and returns its one answer.
    Answer answer(const std::string& webview, const std::string& cmd,
                  const nlohmann::json& args = nlohmann::json::object()) {
        const std::uint64_t id = ++next_id_;
        driver_->call_from_page(webview, nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
        driver_->pump();
        const auto snapshot = driver_->webview(webview);
        if (!snapshot) return {};
        for (const headless::PagePush& push : snapshot->pushes) {
            if (push.kind != "channel" && push.id == id) return {push.kind, nlohmann::json::parse(push.json)};
        }
        ADD_FAILURE() << cmd << " got no answer";
        return {};
    }

    std::optional<App> app_;
    std::optional<headless::Driver> driver_;
    std::uint64_t next_id_ = 0;
};

}  // namespace shell::testing
