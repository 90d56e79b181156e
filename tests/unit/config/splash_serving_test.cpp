// The splash page as the shell serves it at the app URL: the built-in asset table behind the shell's
// handler for app://localhost/<path>.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/context.hpp"
#include "core/app_scheme.hpp"
#include "shell/app_context_view.hpp"
#include "shell/context.hpp"

namespace {

constexpr const char* page = "/index.html";
constexpr const char* script = "/assets/index-C6IdxcC9.js";
constexpr const char* style = "/assets/index-CE8Qspvm.css";

TEST(SplashServing, PathsAnswerWithTheirFileOrTheSplashPage) {
    auto built = sirm::config::build_context();
    ASSERT_TRUE(built.has_value()) << built.error().description;
    const shell::ContextView view =
        shell::context_view_of(std::make_shared<const shell::AppContext>(std::move(*built)));
    struct Case {
        const char* request;
        const char* served;
        const char* type;
    };
    const Case cases[] = {
        {"/", page, "text/html"},  // what the splash window loads
        {"", page, "text/html"},
        {page, page, "text/html"},
        {"/index", page, "text/html"},
        {script, script, "text/javascript"},
        {style, style, "text/css"},
        {"/assets/index-CE8Qspvm.css/", style, "text/css"},
        {"/assets/index-CE8Qspvm%2Ecss", style, "text/css"},
        // Misses get the page itself, labelled as a page, never as what was asked for.
        {"/assets/missing.js", page, "text/html"},
        {"/ASSETS/INDEX-C6IDXCC9.JS", page, "text/html"},
        {"/favicon.ico", page, "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.request + "\"");
        const auto response = shell::detail::serve_app_asset(c.request, view.asset);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.served_path, c.served);
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_EQ(response.body, view.asset(c.served).value());
    }
    const auto style_body = shell::detail::serve_app_asset(style, view.asset).body;
    EXPECT_EQ(style_body.size(), 209u);
    const auto page_body = shell::detail::serve_app_asset("/", view.asset).body;
    EXPECT_TRUE(std::string(page_body.begin(), page_body.end()).starts_with("<!DOCTYPE html>"));
}

}  // namespace
