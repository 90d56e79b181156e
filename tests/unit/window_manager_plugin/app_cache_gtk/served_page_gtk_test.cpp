// A web view loads a script and a text file stored deflated in a bundle through the local server, which
// answers its gzip-taking requests with the bundle's deflate data: the page sees the files' exact text.
#include <algorithm>

#include "tests/unit/window_manager_plugin/app_cache/bundles.hpp"
#include "tests/unit/window_manager_plugin/app_cache/gzip_check.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/http_server.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

// Last: it brings the X headers, whose macros clash with names above.
#include "tests/unit/shell/page_menus_gtk/gtk_page_fixture.hpp"

namespace {

using namespace window_manager_plugin::app_cache;
using ServedPage = shell::testing::GtkPageFixture;

TEST_F(ServedPage, SeesTheTextOfDeflatedFilesTheServerSentAsGzip) {
    // Random text, so that the deflate data is most of the file's size and spans many socket writes.
    const std::string script_text = app_cache_test::random_text(300 * 1024, 5);
    const std::string plain_text = app_cache_test::random_text(2 << 20, 6);
    std::string script_line = script_text;
    std::ranges::replace(script_line, '\n', ' ');
    app_cache_test::TempDir dir;
    app_cache_test::write_bundle(dir / "app/1.zip", {app_cache_test::entry("served.js", "window.served = '" +
                                                                                            script_line + "';"),
                                                     app_cache_test::entry("plain.txt", plain_text)});
    auto archives = std::make_shared<MountedArchives>();
    ASSERT_TRUE(mount_archive(archives->archives, {"app", "1", dir / "app/1.zip"}).has_value());
    auto server = start_http_server(archives, std::nullopt);
    ASSERT_TRUE(server.has_value()) << server.error().message;
    const std::string origin = "http://127.0.0.1:" + std::to_string((*server)->port());

    start({{"/page.html", "<script src=\"" + origin + "/app/served.js\"></script>" +
                              shell::testing::page(R"JS(
    const response = await fetch(')JS" + origin + R"JS(/app/plain.txt');
    await report({ script: typeof window.served === 'string' ? window.served : null,
                   status: response.status, text: await response.text() });
)JS")}});
    shell::WindowOptions options;
    options.label = "main";
    options.content = shell::WebviewOptions{.label = "page", .url = shell::WebviewUrl::app("/page.html")};
    auto window = app_->handle().create_window(std::move(options));
    ASSERT_TRUE(window) << window.error().text();
    window_ = *window;

    ASSERT_TRUE(shell::testing::pump_until([&] { return !reports_.empty(); }, std::chrono::seconds(60)));
    const nlohmann::json& r = reports_.front();
    ASSERT_TRUE(r["script"].is_string()) << "the script did not run: " << r.dump().substr(0, 300);
    EXPECT_TRUE(r["script"].get<std::string>() == script_line);
    EXPECT_EQ(r["status"], 200) << r.value("error", "");
    ASSERT_TRUE(r["text"].is_string());
    EXPECT_TRUE(r["text"].get<std::string>() == plain_text) << r["text"].get<std::string>().size();
}

}  // namespace
