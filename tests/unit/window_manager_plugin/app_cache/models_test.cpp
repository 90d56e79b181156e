/*
 * Pins the exact text and JSON forms of the app cache's value types. The error tests build an
 * AppCacheError through a factory or from a wrapped error, then compare its display text, debug
 * text and cause. The JSON tests write an AppState and compare it byte for byte, and parse states
 * and manifests from object and array forms, next to tables of input that must be refused. The
 * tests share no state and touch neither disk nor network, so their order does not matter.
 */
#include "window_manager_plugin/app_cache/models.hpp"

#include <gtest/gtest.h>

namespace window_manager_plugin::app_cache {
namespace {

TEST(AppCacheError, DisplayAndDebugTexts) {
    struct Case {
        AppCacheError error;
        std::string display;
        std::string debug;
    };
    // Factories such as mount_failed put a fixed prefix before their argument, so "m" displays as
    // "Failed to mount cache: m". The shell and JsonError rows have no prefix: their text is shown
    // as given, and just the debug form tells which kind it was.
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
        // These kinds carry no separate cause, unlike the HttpError in the next test. The row's
        // display text is streamed because a bare "has a cause" failure would not say which row it
        // came from.
        EXPECT_FALSE(c.error.cause().has_value()) << c.display;
    }
}

TEST(AppCacheError, WrappedErrorsShowTheirOwnText) {
    const AppCacheError io = IoError::invalid_data("Invalid app directory name");
    EXPECT_EQ(io.kind(), AppCacheError::Kind::Io);
    EXPECT_EQ(io.display(), "Invalid app directory name");

    // The "=" form compiles just as long as HttpError converts to AppCacheError implicitly; an
    // explicit constructor would break this line. The message and the cause stay apart: display()
    // does not append the "x".
    const AppCacheError http = HttpError{HttpError::Kind::Decode, "Failed to decode response body: x", {}, "x"};
    EXPECT_EQ(http.display(), "Failed to decode response body: x");
    EXPECT_EQ(http.cause(), "x");
}

TEST(DebugForms, QuotesEscapeQuotesBackslashesAndControls) {
    EXPECT_EQ(debug_quoted("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u{1}")");
    // Printable characters outside ASCII pass through unescaped.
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

namespace window_manager_plugin::app_cache {
namespace {

TEST(AppStateJson, WritesTheExactPrettyForm) {
    // The form is fixed down to the two-space indent, the key order and the missing newline at the
    // end.
    EXPECT_EQ(serialize_app_state({{{"a", "1"}}, 5000}).value(),
              "{\n  \"versions\": {\n    \"a\": \"1\"\n  },\n  \"httpPort\": 5000\n}");
    // An empty map stays on one line as {}, and port 0 is written out, because a port that is
    // present counts even when it is zero.
    EXPECT_EQ(serialize_app_state({{}, 0}).value(), "{\n  \"versions\": {},\n  \"httpPort\": 0\n}");
    // Without a port the "httpPort" key is left out instead of written as null, so no comma
    // follows the versions object. Quotes and newlines in keys and values are escaped, while é
    // stays as it is.
    EXPECT_EQ(serialize_app_state({{{"é\"", "x\n"}}, std::nullopt}).value(),
              "{\n  \"versions\": {\n    \"é\\\"\": \"x\\n\"\n  }\n}");
}

TEST(AppStateJson, ReadsObjectAndArrayForms) {
    struct Case {
        const char* text;
        VersionsMap versions;
        std::optional<std::uint16_t> port;
    };
    // A missing port and a null port both read as nullopt, but 0 stays a real value. Unknown keys
    // are skipped together with whatever is nested in them. In the array form position decides:
    // versions first, then the port. 65535 is the largest value the 16-bit port can hold.
    const Case cases[] = {
        {R"({"versions": {}})", {}, std::nullopt},
        {R"({"versions": {}, "httpPort": null})", {}, std::nullopt},
        {R"( {"httpPort": 65535, "versions": {"a": "1"}} )", {{"a", "1"}}, 65535},
        {R"({"versions": {"a": "1"}, "extra": [1, {"b": [2.5, null]}]})", {{"a", "1"}}, std::nullopt},
        {R"([{"a": "1"}, 5000])", {{"a", "1"}}, 5000},
        {"{\"versions\": {}, \"httpPort\": 0}\n", {}, 0},
    };
    for (const auto& c : cases) {
        const auto state = deserialize_app_state(c.text);
        ASSERT_TRUE(state.has_value()) << c.text << ": " << state.error().message;
        EXPECT_EQ(state->versions, c.versions) << c.text;
        EXPECT_EQ(state->http_port, c.port) << c.text;
    }
}

TEST(AppStateJson, RefusesMalformedStates) {
    // Near misses of the accepted forms: no versions, a repeated key, arrays one short and one too
    // long, 65536 as the first value past the port's range, text after the closing brace, and a
    // byte order mark before the opening one.
    for (const char* text : {
             R"({"httpPort": 5000})",
             R"({"versions": {}, "versions": {}})",
             R"([{"a": "1"}])",
             R"([{}, 1, 2])",
             R"({"versions": {}, "httpPort": 65536})",
             R"({"versions": {}, "httpPort": -1})",
             R"({"versions": {}, "httpPort": 1.5})",
             R"({"versions": {}, "httpPort": "5000"})",
             R"({"versions": {"a": 1}})",
             R"({"versions": {}} x)",
             "\xEF\xBB\xBF{\"versions\": {}}",
             R"("versions")",
             "",
         }) {
        EXPECT_FALSE(deserialize_app_state(text).has_value()) << text;
    }
    // An array that is too short must name the type and the length it wanted. Searching for a part
    // of the message leaves the rest of its wording free.
    const auto short_array = deserialize_app_state(R"([{}])");
    EXPECT_NE(short_array.error().message.find("struct AppState with 2 elements"), std::string::npos)
        << short_array.error().message;
    const auto wrong_kind = deserialize_app_state("true");
    EXPECT_NE(wrong_kind.error().message.find("struct AppState"), std::string::npos);
}

TEST(VersionInfoJson, ReadsManifests) {
    const auto info = deserialize_version_info(
        R"({"versions": {"menu": "2.0"}, "assetBaseUrls": ["http://b//", "http://a"], "note": "x"})");
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->asset_base_urls, (std::vector<std::string>{"http://b//", "http://a"}));
    EXPECT_EQ(info->versions, (VersionsMap{{"menu", "2.0"}}));
    // As an array a manifest holds the URL list first and the versions map second.
    const auto as_array = deserialize_version_info(R"([[], {}])");
    ASSERT_TRUE(as_array.has_value());

    // Both keys are required, and an array needs both elements. The last text holds the byte 0xFF,
    // which cannot occur in UTF-8, inside an otherwise well-formed manifest.
    for (const char* text : {"{}", R"({"versions": {}})", R"({"assetBaseUrls": []})", "not json",
                             R"({"assetBaseUrls": [1], "versions": {}})", "[[]]", "{\"assetBaseUrls\": [\"\xff\"], \"versions\": {}}"}) {
        EXPECT_FALSE(deserialize_version_info(text).has_value()) << text;
    }
    EXPECT_NE(deserialize_version_info("[[]]").error().message.find("struct VersionInfo with 2 elements"),
              std::string::npos);
    EXPECT_NE(deserialize_version_info("7").error().message.find("struct VersionInfo"), std::string::npos);
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
