#include "window_manager_plugin/src/app_cache/models.hpp"

#include <gtest/gtest.h>

namespace window_manager_plugin::app_cache {
namespace {

TEST(AppCacheError, DisplayAndDebugTexts) {
    struct Case {
        AppCacheError error;
        std::string display;
        std::string debug;
    };
    const Case cases[] = {
        {AppCacheError::version_not_found("a/1"), "Version not found: a/1", R"(VersionNotFound("a/1"))"},
        {AppCacheError::app_not_found("x"), "App not found: x", R"(AppNotFound("x"))"},
        {AppCacheError::cache_empty(), "Cache is empty", "CacheEmpty"},
        {AppCacheError::download_failed("All endpoint URLs failed"), "Failed to download: All endpoint URLs failed",
         R"(DownloadFailed("All endpoint URLs failed"))"},
        {AppCacheError::mount_failed("m"), "Failed to mount cache: m", R"(MountFailed("m"))"},
        {AppCacheError::invalid_version("v"), "Invalid version format: v", R"(InvalidVersion("v"))"},
        {AppCacheError::protocol_error("File not found: x"), "Protocol handler error: File not found: x",
         R"(ProtocolError("File not found: x"))"},
        {AppCacheError::shell("boom"), "boom", R"(Shell("boom"))"},
        {AppCacheError(JsonError{"bad at line 1 column 2"}), "bad at line 1 column 2",
         R"(Json(JsonError { message: "bad at line 1 column 2" }))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
        EXPECT_FALSE(c.error.cause().has_value()) << c.display;
    }
}

TEST(AppCacheError, WrappedErrorsShowTheirOwnText) {
    const AppCacheError io = IoError::invalid_data("Invalid app directory name");
    EXPECT_EQ(io.kind(), AppCacheError::Kind::Io);
    EXPECT_EQ(io.display(), "Invalid app directory name");

    const AppCacheError http = HttpError{HttpError::Kind::Decode, "Failed to decode response body: x", {}, "x"};
    EXPECT_EQ(http.display(), "Failed to decode response body: x");
    EXPECT_EQ(http.cause(), "x");
}

TEST(DebugForms, QuotesEscapeQuotesBackslashesAndControls) {
    EXPECT_EQ(debug_quoted("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u{1}")");
    EXPECT_EQ(debug_quoted("é"), "\"é\"");
}

TEST(DebugForms, VersionInfoKeepsUrlOrder) {
    const VersionInfo info{{"http://b/", "http://a/"}, {{"menu", "2.0"}}};
    EXPECT_EQ(fmt_version_info(info),
              R"(VersionInfo { asset_base_urls: ["http://b/", "http://a/"], versions: {"menu": "2.0"} })");
    EXPECT_EQ(fmt_version_info({}), "VersionInfo { asset_base_urls: [], versions: {} }");
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
