/*
 * Runs whole downloads against two local HTTP hosts and checks the outcome on disk, in the cache
 * index and in the log. A download tries its base URLs in order, and the tests expect a body to
 * end up as the version's .zip file, with no .tmp file left, once it has proved to be a zip
 * archive. The outcome is observed through the log line, the files and the index, since run()
 * returns nothing. Names are checked before any folder is created or request sent, which the
 * smaller tests at the top cover on their own.
 */
#include "window_manager_plugin/app_cache/download_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bundles.hpp"
#include "fixture_host.hpp"
#include "support/log/capture.hpp"
#include "temp_dir.hpp"
#include "window_manager_plugin/app_cache/cache_manager.hpp"
#include "window_manager_plugin/app_cache/http_client.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace fs = std::filesystem;
using app_cache_test::FixtureHost;
using app_cache_test::read_file;
using app_cache_test::Reply;
using app_cache_test::TempDir;
using app_cache_test::write_file;
using sirm::log::Level;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Lines are filtered by this target, so records logged under other targets do not disturb the
// exact line counts below.
constexpr const char* kDownloadManagerTarget = "window_manager_plugin::app_cache::version_manager";

// A bundle whose index page says `text`: only archives enter the cache.
std::string zip_of(const std::string& text) {
    // Tests call this once for the served body and again for the expected file, so the same text
    // has to give the same bytes each time.
    return app_cache_test::bundle_bytes({app_cache_test::entry("index.html", text)});
}

TEST(PlainPathComponents, RefuseAnythingThatCouldLeaveItsFolder) {
    // A colon is refused only after a single leading letter, where it reads as a drive prefix:
    // "C:" and "c:x" fail below, while "ab:c" and "1:" pass.
    for (const char* ok : {"menu", "1.4.2", "..zip", "a b", "é", "ab:c", "1:"}) {
        EXPECT_TRUE(is_plain_path_component(ok)) << ok;
    }
    // Control characters are refused too, including U+0085, which is the two bytes C2 85 in UTF-8.
    // The string with a NUL needs its explicit length of 3; without it the literal would end at
    // the NUL and become "a", a valid name.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                                  std::string("a/b"), std::string("a\\b"), std::string("C:"), std::string("c:x"),
                                  std::string("a\x01"), std::string("a\nb"), std::string("a\0b", 3),
                                  std::string("a\x7f"), std::string("a\xC2\x85")}) {
        EXPECT_FALSE(is_plain_path_component(bad)) << bad;
    }
}

TEST(DownloadUrls, JoinWithOneSlash) {
    // All trailing slashes of the base are dropped before one is added. The space in the third
    // case stays as it is, so no escaping happens at this step.
    EXPECT_EQ(download_url("http://h/b//", "menu", "2.0"), "http://h/b/menu/2.0.zip");
    EXPECT_EQ(download_url("http://h/b", "menu", "2.0"), "http://h/b/menu/2.0.zip");
    EXPECT_EQ(download_url("http://h", "a b", "1"), "http://h/a b/1.zip");
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = HttpClient::create().value();
        downloads_ = std::make_shared<const DownloadManager>(dir_.path(), client_);
        // The scan sees an empty folder, so a version found in the index later was put there by
        // the download under test, even where a test writes the bundle file itself.
        cache_ = CacheManager::scan_cache_dir(dir_.path()).value();
    }
    void run(const std::string& app, const std::string& version, std::vector<std::string> bases) {
        // Blocks until the download has ended, so the files, index and log can be checked right
        // after run() returns.
        runtime_.block_on(download_version(app, version, std::move(bases), downloads_, cache_));
    }
    std::vector<std::string> version_manager_lines() const {
        std::vector<std::string> out;
        for (const auto& r : log_.records()) {
            if (r.target == kDownloadManagerTarget) out.push_back(std::string(sirm::log::level_name(r.level)) + " " + r.message);
        }
        return out;
    }

    sirm::async::Runtime runtime_{2, 2};
    sirm::log::Capture log_;
    TempDir dir_;
    FixtureHost host_, mirror_;
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<const DownloadManager> downloads_;
    std::shared_ptr<CacheManager> cache_;
};

TEST_F(Downloads, FirstMirrorMissingSecondDelivers) {
    mirror_.set("/menu/2.0.zip", Reply::ok(zip_of("second body")));
    // The first host has no route for the path and answers 404, which moves the download on to the
    // mirror. The extra slashes collapse, so the host is asked for /base/menu/2.0.zip.
    run("menu", "2.0", {host_.url("/base///"), mirror_.url("/")});
    EXPECT_EQ(host_.hits("/base/menu/2.0.zip"), 1);
    EXPECT_EQ(read_file(dir_ / "menu/2.0.zip"), zip_of("second body"));
    EXPECT_FALSE(fs::exists(dir_ / "menu/2.0.tmp"));
    EXPECT_TRUE(cache_->has_cached_version("menu", "2.0"));
    EXPECT_THAT(version_manager_lines(), ElementsAre("INFO Downloaded menu version 2.0 (will be applied on restart)"));
}

TEST_F(Downloads, ABrokenBodyLeavesNoTraceInTheNextAttempt) {
    // The reply announces 5000 bytes and closes after 3000. The second base then redirects to a
    // much shorter body; bytes kept from the first attempt would make the final file differ from
    // the archive.
    host_.set("/a/1.zip", Reply::broken(std::string(5000, 'x'), 3000));
    host_.set("/redirected/a/1.zip", Reply::redirect(302, mirror_.url("/a/1.zip")));
    mirror_.set("/a/1.zip", Reply::ok(zip_of("short")));
    run("a", "1", {host_.url(), host_.url("/redirected")});
    EXPECT_EQ(read_file(dir_ / "a/1.zip"), zip_of("short"));
}

TEST_F(Downloads, StatusesOutside2xxFailOverToTheNextBase) {
    // Neither 304 nor 300 carries a usable bundle here, and the 300 has no Location to follow, so
    // both count as failures of their base.
    host_.set("/s304/a/1.zip", Reply::status(304));
    host_.set("/s300/a/1.zip", Reply::status(300));
    mirror_.set("/a/1.zip", Reply::ok(zip_of("ok")));
    run("a", "1", {host_.url("/s304"), host_.url("/s300"), mirror_.url()});
    EXPECT_EQ(read_file(dir_ / "a/1.zip"), zip_of("ok"));
}

TEST_F(Downloads, AllBasesFailingLogsTheLastError) {
    host_.set("/x/a/1.zip", Reply::status(500));
    // The first base answers 500 and the second 404. One line is logged for the whole download,
    // and it names the last failure with its full URL.
    run("a", "1", {host_.url("/x"), mirror_.url("/y")});
    const auto lines = version_manager_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR Failed to download a version 1: HTTP status 404 Not Found for URL " +
                            mirror_.url("/y/a/1.zip"));
    EXPECT_FALSE(fs::exists(dir_ / "a/1.zip"));
    EXPECT_FALSE(cache_->has_cached_version("a", "1"));
}

TEST_F(Downloads, NoBaseUrls) {
    run("A", "V", {});
    EXPECT_THAT(version_manager_lines(),
                ElementsAre("ERROR Failed to download A version V: Failed to download: Failed to download A/V from all URLs"));
}

TEST_F(Downloads, AnExistingBundleIsReusedWithoutARequest) {
    // The content is not a zip archive, which shows that a bundle already in place is taken by its
    // name without being opened. The .tmp file is left alone because no download starts.
    write_file(dir_ / "a/1.zip", "already here");
    write_file(dir_ / "a/1.tmp", "stale");
    run("a", "1", {host_.url()});
    EXPECT_EQ(host_.total_hits(), 0);
    EXPECT_EQ(read_file(dir_ / "a/1.zip"), "already here");
    EXPECT_EQ(read_file(dir_ / "a/1.tmp"), "stale");
    EXPECT_TRUE(cache_->has_cached_version("a", "1"));
    EXPECT_THAT(version_manager_lines(), ElementsAre("INFO Downloaded a version 1 (will be applied on restart)"));
}

TEST_F(Downloads, AStalePartialFileIsReplaced) {
    // The stale file is long, so writing the new body over it without truncating, or appending to
    // it, would leave "s" bytes in the bundle.
    write_file(dir_ / "a/1.tmp", std::string(10000, 's'));
    host_.set("/a/1.zip", Reply::ok(zip_of("new")));
    run("a", "1", {host_.url()});
    EXPECT_EQ(read_file(dir_ / "a/1.zip"), zip_of("new"));
}

TEST_F(Downloads, ABodyThatIsNoZipArchiveIsRefusedAndTheNextBaseTried) {
    // A 200 answer alone is not enough: the body must open as a zip archive, or the next base is
    // tried.
    host_.set("/a/1.zip", Reply::ok("<html>a captive portal</html>"));
    mirror_.set("/a/1.zip", Reply::ok(zip_of("real")));
    run("a", "1", {host_.url(), mirror_.url()});
    EXPECT_EQ(read_file(dir_ / "a/1.zip"), zip_of("real"));
    EXPECT_THAT(version_manager_lines(), ElementsAre("INFO Downloaded a version 1 (will be applied on restart)"));

    host_.set("/b/1.zip", Reply::ok("not a zip"));
    run("b", "1", {host_.url()});
    const auto lines = version_manager_lines();
    // The log still holds the success line for a, so the failure of b is the second line. With a
    // single base there is nothing to fall back on and the reason is reported.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], StartsWith("ERROR Failed to download b version 1: Failed to download: The bundle from " +
                                     host_.url("/b/1.zip") + " is not a readable zip archive: "));
    EXPECT_FALSE(fs::exists(dir_ / "b/1.zip"));
    EXPECT_FALSE(fs::exists(dir_ / "b/1.tmp"));
    EXPECT_FALSE(cache_->has_cached_version("b", "1"));
}

TEST_F(Downloads, RefusedNamesTouchNeitherDiskNorNetwork) {
    for (const auto& [app, version] : std::vector<std::pair<std::string, std::string>>{
             {"a", "../b"}, {"a\\b", "1"}, {"..", "1"}, {"a", "1\n"}, {"C:x", "1"}}) {
        // Cleared for each pair, so the count of one proves that this name, and not an earlier
        // one, was logged.
        log_.clear();
        run(app, version, {host_.url()});
        const auto lines = version_manager_lines();
        ASSERT_EQ(lines.size(), 1u) << app << "/" << version;
        EXPECT_THAT(lines[0], StartsWith("ERROR Failed to download ")) << app << "/" << version;
    }
    EXPECT_EQ(host_.total_hits(), 0);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(Downloads, AnAppFolderThatCannotBeCreatedFails) {
    write_file(dir_ / "a", "a file where the folder should be");
    std::error_code refused;
    // Provokes the same system error beforehand to learn its text, which differs between
    // platforms. The assertion after it makes sure the setup really blocks the folder.
    fs::create_directories(dir_ / "a", refused);
    ASSERT_TRUE(refused);
    run("a", "1", {host_.url()});
    const auto lines = version_manager_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The I/O error shows the system's own text, nothing added.
    EXPECT_EQ(lines[0], "ERROR Failed to download a version 1: " + refused.message());
    EXPECT_EQ(host_.total_hits(), 0);
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
