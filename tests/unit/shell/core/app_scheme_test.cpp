/*
 * Checks how a request path is turned into one of the app's files, and which status, type and body
 * come back. A table of paths is run through serve_app_asset with a lookup over a small in-memory
 * map, so each expected body can be read from the same map. A last case uses a lookup that finds
 * nothing.
 */
#include "core/app_scheme.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using shell::detail::serve_app_asset;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The three files of a small app, as the context's asset lookup gives them.
const std::map<std::string, std::string, std::less<>> files{
    {"/index.html", "<!DOCTYPE html>index"},
    {"/assets/app.js", "js"},
    {"/assets/app.css", "css"},
    {"/docs.html", "docs"},
    {"/guide/index.html", "guide"},
    {"/a b.txt", "spaced"},
};

std::optional<std::vector<std::uint8_t>> lookup(std::string_view path) {
    // Searching by string_view without building a string works because the map's comparator is the
    // transparent std::less<>.
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return bytes(it->second);
}

TEST(AppScheme, ServingStepsAndFallbacks) {
    struct Case {
        const char* request;
        const char* served;
        const char* type;
    };
    // Several rows need more than one step: "/guide/" loses its slash, has no match as "/guide" or
    // "/guide.html", and ends at "/guide/index.html". The type follows the file served, not the
    // request, so a missing script comes back as text/html.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/assets/app.js", "/assets/app.js", "text/javascript"},
        {"/assets/app.css", "/assets/app.css", "text/css"},
        {"/assets/app.js/", "/assets/app.js", "text/javascript"},  // one trailing "/" removed
        {"//assets/app.js", "/assets/app.js", "text/javascript"},  // a single leading "/"
        {"/docs", "/docs.html", "text/html"},                      // ".html" appended
        {"/guide", "/guide/index.html", "text/html"},              // "/index.html" appended
        {"/guide/", "/guide/index.html", "text/html"},
        {"/a%20b.txt", "/a b.txt", "text/plain"},                  // percent-decoded
        {"/assets/missing.js", "/index.html", "text/html"},        // falls back to the page, typed as such
        {"/INDEX.HTML", "/index.html", "text/html"},
        {"/%zz", "/index.html", "text/html"},                      // a broken escape stays literal
    };
    for (const auto& c : cases) {
        // Names the request in a failure message, as all rows share the same expectations.
        SCOPED_TRACE(c.request);
        auto response = serve_app_asset(c.request, lookup);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.served_path, c.served);
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_EQ(response.body, bytes(files.at(c.served)));
    }
}

TEST(AppScheme, WithoutAnIndexPageTheAnswerIsNotFound) {
    // Even the fallback page is missing here, so the last step has nothing to serve.
    auto response = serve_app_asset("/nothing", [](std::string_view) { return std::nullopt; });
    EXPECT_EQ(response.status, 404);
}

}  // namespace
