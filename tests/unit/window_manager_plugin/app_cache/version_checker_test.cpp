/*
 * Runs VersionChecker against a FixtureHost to see how it works through a list of manifest URLs.
 * Endpoints are asked in order and the first manifest that parses is returned; a failing endpoint
 * leaves one warning in the log, and if none succeeds the last error is the result. The fixture's
 * runtime drives the asynchronous fetch to its end, its log capture keeps the warnings, and its
 * host serves the replies set for each path and counts requests.
 */
#include "window_manager_plugin/app_cache/version_checker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture_host.hpp"
#include "support/log/capture.hpp"
#include "window_manager_plugin/app_cache/http_client.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::FixtureHost;
using app_cache_test::Reply;
using sirm::log::Level;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Must match the target the checker logs under; otherwise warnings() finds nothing and the counts
// below fail.
constexpr const char* kVersionCheckerTarget = "window_manager_plugin::app_cache::version_checker";
const std::string kManifest = R"({"assetBaseUrls": ["http://b/"], "versions": {"menu": "2.0"}})";

class ManifestFetch : public ::testing::Test {
protected:
    // Builds a new checker and client for each call and blocks until the fetch is done, so the
    // checker outlives the task that uses it. The cap is the largest manifest accepted, in bytes.
    CacheResult<VersionInfo> fetch(std::vector<std::string> urls, std::size_t cap = kMaxManifestBytes) {
        const VersionChecker checker(std::move(urls), HttpClient::create().value(), cap);
        return runtime_.block_on(checker.fetch_version_info());
    }
    // Filters by target and level, so that log lines from other components do not upset the
    // counts.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& r : log_.records()) {
            if (r.target == kVersionCheckerTarget && r.level == Level::warn) out.push_back(r.message);
        }
        return out;
    }
    sirm::async::Runtime runtime_{2, 2};
    sirm::log::Capture log_;
    FixtureHost host_;
};

TEST_F(ManifestFetch, EachFailingEndpointIsWarnedAboutAndTheNextTried) {
    struct Case {
        const char* name;
        Reply reply;
        std::string warning;  // after "Failed to fetch from <url>: "
    };
    // "{}" is valid JSON but lacks both required keys, so it fails while decoding, like the HTML
    // page. A 304 counts as a failure too, since it brings no manifest.
    const std::vector<Case> cases = {
        {"server error", Reply::status(500), "HTTP status 500 Internal Server Error for URL "},
        {"not modified", Reply::status(304), "HTTP status 304 Not Modified for URL "},
        {"not found", Reply::status(404), "HTTP status 404 Not Found for URL "},
        {"empty object", Reply::ok("{}"), "Failed to decode the response body from "},
        {"not json", Reply::ok("<html>"), "Failed to decode the response body from "},
        {"broken body", Reply::broken(kManifest, 10), "Failed to read the response body from "},
    };
    for (const auto& c : cases) {
        // Without this the warnings of earlier cases would add up and the check for exactly one
        // line would fail from the second case on.
        log_.clear();
        host_.set("/first", c.reply);
        host_.set("/second", Reply::ok(kManifest));
        const auto info = fetch({host_.url("/first"), host_.url("/second")});
        ASSERT_TRUE(info.has_value()) << c.name;
        EXPECT_EQ(info->versions.at("menu"), "2.0");
        const auto lines = warnings();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_THAT(lines[0], StartsWith("Failed to fetch from " + host_.url("/first") + ": " + c.warning)) << c.name;
    }
}

TEST_F(ManifestFetch, FollowsRedirectsAndStopsAtTheFirstManifest) {
    host_.set("/moved", Reply::redirect(301, "/init.json"));
    host_.set("/init.json", Reply::ok(kManifest));
    const auto info = fetch({host_.url("/moved"), host_.url("/never")});
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->asset_base_urls, std::vector<std::string>{"http://b/"});
    // The list ends at the first success, so the second URL gets no request. Following a redirect
    // is not worth a warning.
    EXPECT_EQ(host_.hits("/never"), 0);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ManifestFetch, AllFailingReturnsTheLastError) {
    host_.set("/a", Reply::status(500));
    // No reply was set for "/b", so the host answers 404. That error is returned, not the 500 from
    // "/a", while both endpoints are warned about.
    const auto info = fetch({host_.url("/a"), host_.url("/b")});
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().display(), "HTTP status 404 Not Found for URL " + host_.url("/b"));
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(ManifestFetch, AnEndpointThatHoldsTheRequestEndsAtTheDeadlineAndTheNextIsAsked) {
    // One sends its head and a few bytes of its body, one only its head, and then neither sends more.
    host_.set("/held-body", Reply::stalled(std::string(100, ' '), 10));
    host_.set("/held-head", Reply::stalled(std::string(100, ' '), 0));
    host_.set("/good", Reply::ok(kManifest));
    HttpLimits limits = manifest_limits();
    EXPECT_EQ(limits.deadline, std::chrono::milliseconds(15000));
    // Connecting has to fit within the deadline for the whole request.
    EXPECT_LE(limits.connect_timeout, *limits.deadline);
    // The deadline applies to each endpoint separately: the two held ones use up about 300 ms each
    // and the third still gets its turn. With the real 15 seconds the test would take half a
    // minute.
    limits.deadline = std::chrono::milliseconds(300);
    const VersionChecker checker({host_.url("/held-body"), host_.url("/held-head"), host_.url("/good")},
                                 HttpClient::create(limits).value());
    const auto info = runtime_.block_on(checker.fetch_version_info());
    ASSERT_TRUE(info.has_value()) << info.error().display();
    EXPECT_EQ(info->versions.at("menu"), "2.0");
    const auto warned = warnings();
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_THAT(warned[0], StartsWith("Failed to fetch from " + host_.url("/held-body") + ": "));
    EXPECT_THAT(warned[0], HasSubstr("timed out"));
    EXPECT_THAT(warned[1], HasSubstr("timed out"));
}

TEST_F(ManifestFetch, AnEmptyListAsksNobody) {
    // With no endpoints there is no last error to return, so a general message takes its place,
    // and nothing is logged.
    const auto info = fetch({});
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().display(), "Failed to download: All endpoint URLs failed");
    EXPECT_TRUE(log_.records().empty());
}

TEST_F(ManifestFetch, AnOversizedManifestIsRefused) {
    host_.set("/big", Reply::ok(kManifest));
    // The cap is one byte below the manifest's size, so even the smallest excess must be refused.
    const auto info = fetch({host_.url("/big")}, kManifest.size() - 1);
    ASSERT_FALSE(info.has_value());
    EXPECT_THAT(info.error().display(), HasSubstr("exceeds"));
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
