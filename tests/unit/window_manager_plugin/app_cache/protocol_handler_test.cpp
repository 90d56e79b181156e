/*
 * Checks how handle_request turns a request target into a status, headers and a body, and how
 * content_type_for picks a type from a file name. For each test the fixture mounts two bundles,
 * "app" with an index.html and "bare" without one, so that both outcomes of the fallback page can
 * be seen. A table then runs targets through the handler. A further test mounts new versions from
 * a second thread, under the mutex of MountedArchives, while the main thread keeps requesting a
 * file.
 */
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bundles.hpp"
#include "temp_dir.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::entry;
using app_cache_test::TempDir;
using app_cache_test::write_bundle;

// Headers are compared as a list, so their order matters as well as their values. With max-age=0
// and must-revalidate, a client has to check a stored copy with the handler before using it again.
const std::vector<std::pair<std::string, std::string>> kFileHeaders(std::string type) {
    return {{"Content-Type", std::move(type)},
            {"Cache-Control", "public, max-age=0, must-revalidate"},
            {"Access-Control-Allow-Origin", "*"},
            {"X-Content-Type-Options", "nosniff"}};
}
const std::vector<std::pair<std::string, std::string>> kTextHeaders = {
    {"Content-Type", "text/plain; charset=UTF-8"}};

class ProtocolHandler : public ::testing::Test {
protected:
    // The mounts are done here and not in a constructor because ASSERT_TRUE returns from the
    // enclosing function, which works just in functions returning void.
    void SetUp() override {
        // Names such as "a%20b.png" and "page?x=1" contain those characters literally, which lets
        // the table show that targets are neither percent-decoded nor cut at a question mark.
        write_bundle(dir_ / "app/1.zip", {entry("index.html", "<h1>home</h1>"), entry("main.js", "run()"),
                                          entry("LOGO.PNG", "png", 0), entry("archive.tar.gz", "gz", 0),
                                          entry("a%20b.png", "spaced", 0), entry("assets/", "", 0),
                                          entry("page?x=1", "literal", 0), entry("style.CSS", "b{}")});
        // There is no index.html here, so a miss in this bundle has nothing to fall back on.
        write_bundle(dir_ / "bare/1.zip", {entry("only.txt", "t")});
        for (const char* app : {"app", "bare"}) {
            auto mounted = mount_archive(archives_.archives, {app, "1", dir_ / app / "1.zip"});
            ASSERT_TRUE(mounted.has_value()) << mounted.error().error.display();
        }
    }
    // Declared before archives_, so it is destroyed after it: the mounted bundles are released
    // before their folder is removed.
    TempDir dir_;
    MountedArchives archives_;
};

TEST_F(ProtocolHandler, AnswersTargetsByTheRules) {
    struct Case {
        std::string target;
        unsigned status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };
    const std::string html = "text/html; charset=utf-8";
    // The first path segment names the application and the rest is looked up as an entry, with
    // extra slashes dropped. A miss answers with index.html and status 200: "/app/main.js?v=2"
    // looks for an entry of that whole name, finds none and gets the home page. In
    // "/app/../bare/only.txt" the dots are not resolved, so the lookup stays inside "app" and
    // misses too. For "/bare/missing" the fallback also fails, and the 404 text names index.html,
    // not the path that was asked for.
    const std::vector<Case> cases = {
        {"/", 400, kTextHeaders, "Missing app name in URL path"},
        {"//", 400, kTextHeaders, "Missing app name in URL path"},
        {"", 400, kTextHeaders, "Missing app name in URL path"},
        {"/app", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/app/", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"//app//main.js", 200, kFileHeaders("application/javascript; charset=utf-8"), "run()"},
        {"/app/missing.css", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/app/page?x=1", 200, kFileHeaders("application/octet-stream"), "literal"},
        {"/app/main.js?v=2", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/app/LOGO.PNG", 200, kFileHeaders("image/png"), "png"},
        {"/app/logo.png", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/app/style.CSS", 200, kFileHeaders("text/css; charset=utf-8"), "b{}"},
        {"/app/archive.tar.gz", 200, kFileHeaders("application/octet-stream"), "gz"},
        {"/app/a%20b.png", 200, kFileHeaders("image/png"), "spaced"},
        {"/app/a b.png", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/app/assets/", 200, kFileHeaders("application/octet-stream"), ""},
        {"/app/../bare/only.txt", 200, kFileHeaders(html), "<h1>home</h1>"},
        {"/bare/only.txt", 200, kFileHeaders("text/plain; charset=utf-8"), "t"},
        {"/bare/missing", 404, kTextHeaders,
         "File not found: Protocol handler error: File not found: index.html"},
        {"/other/x", 404, kTextHeaders, "App not found: other"},
        {"/App/main.js", 404, kTextHeaders, "App not found: App"},
    };
    for (const auto& c : cases) {
        const Response response = handle_request(c.target, archives_);
        EXPECT_EQ(response.status, c.status) << c.target;
        EXPECT_EQ(response.headers, c.headers) << c.target;
        EXPECT_EQ(response.body_text(), c.body) << c.target;
    }
}

TEST_F(ProtocolHandler, NothingMountedYetAnswersAppNotFound) {
    // A separate, empty set of mounts is passed in place of the fixture's, so "app" is unknown
    // here although SetUp has mounted it.
    MountedArchives empty;
    const Response response = handle_request("/app/index.html", empty);
    EXPECT_EQ(response.status, 404u);
    EXPECT_EQ(response.body_text(), "App not found: app");
}

// Files are inflated outside the map's lock, so a mount of a new version may replace the bundle while a read
// of the old one is under way: the answer must come whole from one of the two versions.
TEST_F(ProtocolHandler, RemountingWhileReadingAnswersFromOneWholeVersion) {
    // Each text repeats a single letter, so an answer mixing two versions, or cut short, equals
    // neither of them.
    const std::string old_text(64 * 1024, 'o');
    const std::string new_text(64 * 1024, 'n');
    write_bundle(dir_ / "app/2.zip", {entry("index.html", "two"), entry("main.js", new_text)});
    write_bundle(dir_ / "app/3.zip", {entry("index.html", "three"), entry("main.js", old_text)});

    std::atomic<bool> done = false;
    // The thread uses locals by reference, so it has to be joined before this test returns.
    std::thread remounter([&] {
        for (int i = 0; i < 200; ++i) {
            const std::string version = i % 2 == 0 ? "2" : "3";
            const auto path = dir_ / "app" / (version + ".zip");
            std::lock_guard lock(archives_.mutex);
            // EXPECT and not ASSERT: a fatal check would return from the lambda before done is
            // set, and the loop below would never end.
            EXPECT_TRUE(mount_archive(archives_.archives, {"app", version, path}).has_value());
        }
        done = true;
    });
    // Runs until the remounts are over, and for at least 50 answers if they finish sooner.
    // handle_request is called without holding the mutex.
    for (int answers = 0; !done || answers < 50; ++answers) {
        const Response response = handle_request("/app/main.js", archives_);
        ASSERT_EQ(response.status, 200u);
        const std::string_view body = response.body_text();
        // "run()" is the main.js of version 1, served until the first remount takes effect.
        if (body != "run()") {
            ASSERT_TRUE(body == old_text || body == new_text) << body.size();
        }
    }
    remounter.join();
}

TEST(ContentTypes, FollowTheLowerCasedLastExtension) {
    // The part after the last dot decides, in lower case: "a.HTM" counts as htm, and "x.tar.gz" as
    // gz, which has no type of its own and gets the default. The dot in "dir.d/file" belongs to
    // the folder, so that name has no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a.HTM", "text/html; charset=utf-8"},  {"m.mjs", "application/javascript; charset=utf-8"},
        {"d.json", "application/json; charset=utf-8"}, {"f.xml", "application/xml; charset=utf-8"},
        {"p.jpeg", "image/jpeg"},               {"p.JPG", "image/jpeg"},
        {"p.gif", "image/gif"},                 {"i.svg", "image/svg+xml"},
        {"i.webp", "image/webp"},               {"favicon.ico", "image/x-icon"},
        {"f.woff", "font/woff"},                {"f.woff2", "font/woff2"},
        {"f.ttf", "font/ttf"},                  {"f.otf", "font/otf"},
        {"f.eot", "application/vnd.ms-fontobject"}, {"d.pdf", "application/pdf"},
        {"b.zip", "application/zip"},           {"m.wasm", "application/wasm"},
        {"README", "application/octet-stream"}, {"trailing.", "application/octet-stream"},
        {"x.tar.gz", "application/octet-stream"}, {"dir.d/file", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
