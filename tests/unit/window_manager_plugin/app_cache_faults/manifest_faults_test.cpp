// Hostile manifests: bodies over the size cap, deep nesting, names that are no plain file names and bases
// that are no web addresses. Each is refused with a clear error, and nothing is written outside the cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/log/capture.hpp"
#include "tests/unit/window_manager_plugin/app_cache/bundles.hpp"
#include "tests/unit/window_manager_plugin/app_cache/fixture_host.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/cache_manager.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"
#include "window_manager_plugin/app_cache/version_manager.hpp"
#include "window_manager_plugin/window_manager/session_file.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace fs = std::filesystem;
using app_cache_test::bundle_bytes;
using app_cache_test::entry;
using app_cache_test::Reply;
using sirm::log::Level;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kManagerTarget = "window_manager_plugin::app_cache::version_manager";
constexpr const char* kCheckerTarget = "window_manager_plugin::app_cache::version_checker";

std::vector<sirm::log::Record> records_of(const sirm::log::Capture& log, Level level,
                                          std::string_view target) {
    std::vector<sirm::log::Record> out;
    for (auto& record : log.records()) {
        if (record.level == level && record.target == target) out.push_back(std::move(record));
    }
    return out;
}

class ManifestFaults : public ::testing::Test {
  protected:
    ManifestFaults() {
        options_.runtime = &runtime_;
        options_.check_period = std::chrono::hours(1);
    }

    CacheResult<VersionInfo> check() {
        auto created =
            create_version_manager(cache_root_, state_file_, {host_.url("/init.json")}, 100, options_);
        EXPECT_TRUE(created.has_value());
        return runtime_.block_on(created->manager->check_updates());
    }
    // Every path under the test folder, relative to it.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
            out.insert(fs::relative(item.path(), dir_.path()).string());
        }
        return out;
    }
    std::string manifest(const std::string& bases, const std::string& versions) const {
        return R"({"assetBaseUrls": )" + bases + R"(, "versions": )" + versions + "}";
    }

    sirm::async::Runtime runtime_{2, 2};
    sirm::log::Capture log_;
    app_cache_test::TempDir dir_;
    // One level down, so that a name climbing out of the cache would land inside the test folder.
    const fs::path cache_root_ = dir_ / "data/appCache";
    const fs::path state_file_ = dir_ / "data/app-state.json";
    app_cache_test::FixtureHost host_;
    VersionManagerOptions options_;
};

TEST_F(ManifestFaults, ABodyOverTheCapIsRefusedWithOrWithoutADeclaredLength) {
    // Valid JSON all the way, so only the size can be the reason.
    const std::string huge = manifest("[]", R"({"a": "1"})") + std::string(kMaxManifestBytes, ' ');
    Reply undeclared{"HTTP/1.1 200 OK\r\nContent-Type: application/json", huge};  // ends when the host closes
    for (const Reply& reply : {Reply::ok(huge, "application/json"), undeclared}) {
        host_.set("/init.json", reply);
        log_.clear();
        const auto info = check();
        ASSERT_FALSE(info.has_value());
        EXPECT_THAT(info.error().display(), HasSubstr("exceeds"));
        EXPECT_EQ(records_of(log_, Level::warn, kCheckerTarget).size(), 1u);
        EXPECT_FALSE(fs::exists(state_file_)) << "a refused manifest records nothing";
        EXPECT_FALSE(fs::exists(cache_root_));
    }
}

TEST_F(ManifestFaults, DeepNestingIsRefusedByEveryReader) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::vector<std::string> texts = {
        manifest("[]", "{}").insert(1, R"("extra": )" + deep + ", "),
        manifest(deep, "{}"),
        manifest("[]", R"({"a": )" + deep + "}"),
    };
    for (const auto& text : texts) {
        const auto info = deserialize_version_info(text);
        ASSERT_FALSE(info.has_value());
        EXPECT_THAT(info.error().message,
                    ::testing::AnyOf(HasSubstr("recursion limit"), HasSubstr("invalid type")));
    }
    EXPECT_THAT(deserialize_app_state(R"({"versions": {}, "x": )" + deep + "}").error().message,
                HasSubstr("recursion limit"));
    EXPECT_THAT(window_manager::parse_snapshot(R"({"x": )" + deep + R"(, "windows": []})").error().text(),
                HasSubstr("recursion limit"));

    host_.set("/init.json", Reply::ok(texts[0]));
    const auto info = check();
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().http()->kind, HttpError::Kind::Decode);
}

TEST_F(ManifestFaults, HostileNamesAreRefusedAndNothingLandsOutsideTheCache) {
    // Application names, then versions, that must never become paths.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"../escape", "1"},
        {"..", "1"},
        {".", "1"},
        {"/tmp/abs", "1"},
        {"a/b", "1"},
        {"a\\\\b", "1"},
        {"C:x", "1"},
        {"ctl\\u0001", "1"},
        {"nul\\u0000x", "1"},
        {"c1\\u0085", "1"},
        {"tab\\tx", "1"},
        {"v1", "../../outside"},
        {"v2", "/tmp/abs-version"},
        {"v3", ".."},
        {"v4", "1\\n2"},
        {"v5", "a\\\\..\\\\b"},
        {"", "1"},
        {"v7", ""},
        {std::string(300, 'n'), "1"},
        {"v6", std::string(300, '9')},
    };
    std::string versions = R"({"good": "1")";
    for (const auto& [app, version] : hostile) versions += ", \"" + app + "\": \"" + version + "\"";
    versions += "}";
    host_.set("/init.json", Reply::ok(manifest("[\"" + host_.url("/b/") + "\"]", versions)));
    host_.set("/b/good/1.zip", Reply::ok(bundle_bytes({entry("index.html", "good")})));

    const auto info = check();
    ASSERT_TRUE(info.has_value()) << "bad entries fail their own downloads, not the check";
    EXPECT_EQ(info->versions.size(), hostile.size() + 1);
    std::size_t refused = 0;
    for (const auto& record : records_of(log_, Level::error, kManagerTarget)) {
        EXPECT_THAT(record.message, ::testing::StartsWith("Failed to download "));
        ++refused;
    }
    EXPECT_EQ(refused, hostile.size());
    EXPECT_TRUE(
        log_.contains(Level::info, kManagerTarget, "Downloaded good version 1 (will be applied on restart)"));

    // An overlong version is a plain name, so its application folder is made and its bundle asked for (the
    // host has none); an overlong application name fails at its folder.
    EXPECT_THAT(files(), UnorderedElementsAreArray({"data", "data/app-state.json", "data/appCache",
                                                    "data/appCache/good", "data/appCache/good/1.zip",
                                                    "data/appCache/v6"}));
    EXPECT_FALSE(fs::exists("/tmp/abs")) << "nor anywhere else";
    EXPECT_EQ(host_.total_hits(), 3) << "the manifest, the good bundle and the overlong version only";

    // The state file names only what is in the cache.
    const auto saved = deserialize_app_state(app_cache_test::read_file(state_file_));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->versions, (VersionsMap{{"good", "1"}}));
}

TEST_F(ManifestFaults, HostileNamesSavedInTheStateFileReachNothingOutsideTheCache) {
    // A bundle beside the cache, where "../escape" would point, and a good one inside it.
    app_cache_test::write_bundle(dir_ / "data/escape/1.zip", {entry("index.html", "outside")});
    app_cache_test::write_bundle(cache_root_ / "good/1.zip", {entry("index.html", "good")});
    app_cache_test::write_file(state_file_, R"({"versions": {"good": "1", "../escape": "1"}})");
    host_.set("/init.json", Reply::ok(manifest("[]", R"({"good": "1"})")));

    auto created = create_version_manager(cache_root_, state_file_, {host_.url("/init.json")}, 100, options_);
    ASSERT_TRUE(created.has_value());
    const auto manager = created->manager;
    // "../escape" is not in the cache, so the saved versions do not mount and the check decides instead.
    ASSERT_TRUE(runtime_.block_on(initialize(manager)).has_value());
    manager->stop_update_checks();
    {
        std::lock_guard lock(manager->archives()->mutex);
        EXPECT_EQ(manager->archives()->archives.size(), 1u);
        EXPECT_TRUE(manager->archives()->archives.contains("good"));
    }
    EXPECT_TRUE(fs::exists(dir_ / "data/escape/1.zip")) << "the clean-up stays inside the cache";
    EXPECT_GE(host_.hits("/init.json"), 1);
}

TEST_F(ManifestFaults, BasesThatAreNoWebAddressesAreNotFetchedFrom) {
    // A bundle on disk that a file: base would copy into the cache.
    app_cache_test::write_bundle(dir_ / "secret/app/1.zip", {entry("index.html", "secret")});
    const std::string web_body = bundle_bytes({entry("index.html", "from the web")});
    host_.set("/b/app/1.zip", Reply::ok(web_body));
    const std::string bases = "[\"file://" + (dir_ / "secret").string() +
                              "/\", \"ftp://127.0.0.1:" + std::to_string(host_.port()) +
                              "/\", \"gopher://127.0.0.1/\", \"" + host_.url("/b/") + "\"]";
    host_.set("/init.json", Reply::ok(manifest(bases, R"({"app": "1"})")));

    ASSERT_TRUE(check().has_value());
    EXPECT_EQ(app_cache_test::read_file(cache_root_ / "app/1.zip"), web_body);
    EXPECT_EQ(host_.hits("/"), 0) << "the ftp base was not tried";
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
