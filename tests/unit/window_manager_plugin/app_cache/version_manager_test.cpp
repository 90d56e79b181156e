/*
 * Runs a version manager against a temporary folder and a local fixture host, and checks which
 * bundles it downloads, mounts, deletes and records in its state file. Tests usually prepare the
 * disk and the host's replies first, then create the manager, which reads the saved state and
 * scans the cache at that moment. From there they run a single check, which downloads and records
 * but mounts nothing, or a full initialize, which mounts the saved versions, falls back to a check
 * when one will not mount, and may leave a periodic check running. The outcome is read from the
 * mounted archives, the files on disk and the captured log.
 */
#include "window_manager_plugin/app_cache/version_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <future>
#include <thread>

#include "bundles.hpp"
#include "fixture_host.hpp"
#include "support/log/capture.hpp"
#include "temp_dir.hpp"
#include "window_manager_plugin/app_cache/cache_manager.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"
#include "support/zip/archive.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace fs = std::filesystem;
using app_cache_test::bundle_bytes;
using app_cache_test::entry;
using app_cache_test::FixtureHost;
using app_cache_test::read_file;
using app_cache_test::Reply;
using app_cache_test::TempDir;
using app_cache_test::write_file;
using sirm::log::Level;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Log assertions match on this target as well as on level and text, so the same message from
// another component does not satisfy them.
constexpr const char* kVersionManagerTarget = "window_manager_plugin::app_cache::version_manager";

// Binding to port 0 makes the system pick an unused port. The probe socket closes on return, so
// the number is free for the manager to bind but is not reserved for it.
std::uint16_t free_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// Member order matters here: manager_ is declared last and so destroyed first, while the runtime,
// the log capture, the folder and the host it works with still exist. cache_root_ and state_file_
// are built from dir_ and must stay below it.
class VersionManagerTest : public ::testing::Test {
protected:
    // With a period of one hour a periodic task gets no further than its first check during a
    // test. Tests that need repeated checks shorten the period before calling create(), because
    // the options are handed over there.
    VersionManagerTest() {
        options_.runtime = &runtime_;
        options_.check_period = std::chrono::hours(1);
    }
    // manager_ is null when a test never called create() or has reset it, and then there is
    // nothing to wait for.
    ~VersionManagerTest() override {
        if (manager_) stop(manager_);
    }

    // An empty list stands for the fixture host's manifest, so a test cannot get a manager without
    // endpoints through this helper. State file and cached bundles have to be on disk before the
    // call. On failure it records a test failure and returns null, leaving manager_ as it was.
    std::shared_ptr<VersionManager> create(std::vector<std::string> endpoints = {}) {
        if (endpoints.empty()) endpoints = {host_.url("/init.json")};
        auto created = create_version_manager(cache_root_, state_file_, std::move(endpoints), 100, options_);
        EXPECT_TRUE(created.has_value()) << created.error().display();
        if (!created) return nullptr;
        EXPECT_EQ(created->port, created->manager->http_port());
        manager_ = created->manager;
        return manager_;
    }
    // Ends the periodic checks (if any) and waits until none is in flight: a check still fetching when the test
    // ends would finish on a runtime and a host that are gone.
    void stop(const std::shared_ptr<VersionManager>& manager) {
        // Stopping does not wait for a check that is already under way, hence the polling: 500
        // rounds of 10 ms, so about five seconds before the expectation below fails.
        manager->stop_update_checks();
        for (int i = 0; i < 500 && manager->update_check_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(manager->update_check_running());
    }
    // versions_json is pasted in unquoted, so it must be a complete JSON object. The single asset
    // base is the host's /b/ folder, where serve_bundle() puts its archives.
    void serve_manifest(const std::string& versions_json) {
        host_.set("/init.json", Reply::ok(R"({"assetBaseUrls": [")" + host_.url("/b/") + R"("], "versions": )" +
                                          versions_json + "}"));
    }
    // The path follows the base, application, version scheme the manager requests: app "b" at
    // version "2" is served from /b/b/2.zip. A bundle that is not registered here is answered with
    // 404.
    void serve_bundle(const std::string& app, const std::string& version, const std::string& index) {
        host_.set("/b/" + app + "/" + version + ".zip", Reply::ok(bundle_bytes({entry("index.html", index)})));
    }
    // Call it before create(). The cache is scanned during construction, and a file added later is
    // unknown to the manager until add_cached_version() names it.
    void cache_bundle(const std::string& app, const std::string& version, const std::string& index) {
        app_cache_test::write_bundle(cache_root_ / app / (version + ".zip"), {entry("index.html", index)});
    }
    // Returns the page or, failing that, the error text, so one string comparison covers both
    // outcomes, for example "App not found: a". The lock is needed because the archives are shared
    // with the manager's own threads.
    std::string served(const std::string& app) {
        std::lock_guard lock(manager_->archives()->mutex);
        auto file = get_app_file(manager_->archives()->archives, app, "index.html");
        return file ? std::string(file->bytes.data(), file->bytes.size()) : file.error().display();
    }
    // Blocks until initialize has finished, but a periodic check it started may still be running
    // afterwards. Tests that then read the state file call stop() first if such a check could
    // rewrite it.
    CacheResult<void> initialize_now() { return runtime_.block_on(initialize(manager_)); }
    bool logged(Level level, const std::string& message) const { return log_.contains(level, kVersionManagerTarget, message); }

    sirm::async::Runtime runtime_{2, 2};
    sirm::log::Capture log_;
    TempDir dir_;
    const fs::path cache_root_ = dir_ / "appCache";
    const fs::path state_file_ = dir_ / "app-state.json";
    FixtureHost host_;
    VersionManagerOptions options_;
    std::shared_ptr<VersionManager> manager_;
};

TEST_F(VersionManagerTest, StartsFromNothing) {
    const auto manager = create();
    EXPECT_THAT(manager->current_versions(), IsEmpty());
    EXPECT_NE(manager->http_port(), 0);
    EXPECT_FALSE(fs::exists(state_file_)) << "construction writes nothing";
    EXPECT_FALSE(fs::exists(cache_root_));
}

// The port has to be one that can be bound at this moment, otherwise the manager could not take
// over the saved number.
TEST_F(VersionManagerTest, TakesSavedVersionsAndPortFromTheStateFile) {
    const std::uint16_t port = free_port();
    write_file(state_file_, R"({"versions": {"a": "1"}, "httpPort": )" + std::to_string(port) + "}");
    const auto manager = create();
    EXPECT_EQ(manager->current_versions(), (VersionsMap{{"a", "1"}}));
    EXPECT_EQ(manager->http_port(), port);
}

TEST_F(VersionManagerTest, AnUnreadableStateFileCountsAsNone) {
    // The first text is JSON cut off in the middle, the second is complete but has a byte in a key
    // that is not valid UTF-8. Both must lead to an empty version map instead of a failed
    // construction.
    for (const std::string& text : {std::string("{\"versions\": {\"a\""), std::string("{\"versions\": {\"\xff\": \"1\"}}")}) {
        write_file(state_file_, text);
        log_.clear();
        const auto manager = create();
        EXPECT_THAT(manager->current_versions(), IsEmpty());
        // Nothing above info level may be logged: an unreadable state file is treated like a first
        // start, not reported as a problem.
        for (const auto& r : log_.records()) EXPECT_EQ(r.level, Level::info) << r.message;
        stop(manager);
        manager_.reset();
    }
}

TEST_F(VersionManagerTest, AFailingCacheScanFailsConstruction) {
    write_file(cache_root_ / "bad\xfe" / "1.zip", "x");
    // Calls the factory directly because create() would count the expected error as a test
    // failure. The folder name contains 0xFE, which never occurs in UTF-8.
    const auto created = create_version_manager(cache_root_, state_file_, {}, 100, options_);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().display(), "Invalid app directory name");
}

TEST_F(VersionManagerTest, SavesTheStateFileWholeWithThePort) {
    const auto manager = create();
    fs::remove_all(dir_.path());  // the data folder went away while running
    // Only the versions are passed in; the manager adds its own port. With the folder removed, the
    // save has to create it again before it can write.
    ASSERT_TRUE(manager->save_app_state({{"a", "1"}}).has_value());
    EXPECT_EQ(read_file(state_file_), "{\n  \"versions\": {\n    \"a\": \"1\"\n  },\n  \"httpPort\": " +
                                          std::to_string(manager->http_port()) + "\n}");
    // The second save replaces an existing file, and an empty map is written as {} on one line.
    // The directory count then shows that the state file is the only thing left in the folder.
    ASSERT_TRUE(manager->save_app_state({}).has_value());
    EXPECT_THAT(read_file(state_file_), StartsWith("{\n  \"versions\": {},\n  \"httpPort\": "));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
}

// a 1 is already cached, so only b and c count as new. The host has no archive for c, yet the
// check as a whole still succeeds, because a failed download concerns its own entry only.
TEST_F(VersionManagerTest, CheckDownloadsWhatIsMissingAndRecordsEveryVersion) {
    cache_bundle("a", "1", "cached");
    serve_manifest(R"({"a": "1", "b": "2", "c": "3"})");
    serve_bundle("b", "2", "fresh");
    const auto manager = create();
    const auto info = runtime_.block_on(manager->check_updates());
    ASSERT_TRUE(info.has_value()) << info.error().display();
    EXPECT_TRUE(logged(Level::info, "New version detected for b: 2, downloading..."));
    EXPECT_TRUE(logged(Level::info, "New version detected for c: 3, downloading..."));
    EXPECT_FALSE(logged(Level::info, "New version detected for a: 1, downloading..."));
    EXPECT_TRUE(logged(Level::info, "Downloaded b version 2 (will be applied on restart)"));
    EXPECT_TRUE(manager->cache_manager()->has_cached_version("b", "2"));
    EXPECT_FALSE(manager->cache_manager()->has_cached_version("c", "3"));
    const auto saved = deserialize_app_state(read_file(state_file_));
    ASSERT_TRUE(saved.has_value());
    // c failed to download and was never there: the file does not name it.
    EXPECT_EQ(saved->versions, (VersionsMap{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(saved->http_port, manager->http_port());
    EXPECT_TRUE(manager->archives()->archives.empty()) << "a check mounts nothing";
}

TEST_F(VersionManagerTest, InitializeMountsSavedVersionsAndCleansUp) {
    // Only a 2 is named by the saved state. That makes a 1, z 9 and the partial a/3.tmp leftovers
    // which the clean-up must remove, while the emptied folder z stays.
    for (const char* v : {"1", "2"}) cache_bundle("a", v, std::string("a") + v);
    cache_bundle("z", "9", "gone");
    write_file(cache_root_ / "a/3.tmp", "partial");
    const std::string state = R"({"versions": {"a": "2"}, "httpPort": 1})";
    write_file(state_file_, state);
    serve_manifest(R"({"a": "2"})");
    options_.check_period = std::chrono::milliseconds(20);
    create();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_TRUE(logged(Level::info, "Initializing VersionManager"));
    EXPECT_TRUE(logged(Level::info, "Mounted a version 2"));
    EXPECT_EQ(served("a"), "a2");
    EXPECT_FALSE(fs::exists(cache_root_ / "a/1.zip"));
    EXPECT_FALSE(fs::exists(cache_root_ / "z/9.zip"));
    EXPECT_FALSE(fs::exists(cache_root_ / "a/3.tmp"));
    EXPECT_TRUE(fs::is_directory(cache_root_ / "z"));
    // The periodic re-check starts at once and rewrites the state file with the current port.
    for (int i = 0; i < 500 && host_.hits("/init.json") < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(host_.hits("/init.json"), 3);
    // Waits out a check in flight, so the state file is no longer being rewritten when it is read
    // below.
    stop(manager_);
    EXPECT_THAT(read_file(state_file_), HasSubstr("\"httpPort\": " + std::to_string(manager_->http_port())));
}

TEST_F(VersionManagerTest, InitializeLeavesTheStateFileAloneWhenSavedVersionsMount) {
    cache_bundle("a", "2", "a2");
    // Has no port and is not laid out the way the manager writes it, so any rewrite would show in
    // the exact comparison at the end.
    const std::string state = "{\"versions\": {\"a\": \"2\"}}";
    write_file(state_file_, state);
    create();  // no manifest anywhere: the periodic check fails and writes nothing either
    ASSERT_TRUE(initialize_now().has_value());
    // The periodic check runs on its own after initialize has returned. Its error line is awaited
    // so that the file is compared after a check has really failed, not before one was tried.
    for (int i = 0; i < 500 && !log_.contains(Level::error, kVersionManagerTarget, "Error checking updates: HTTP status 404 Not Found for URL " + host_.url("/init.json")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop(manager_);
    EXPECT_TRUE(logged(Level::error, "Error checking updates: HTTP status 404 Not Found for URL " + host_.url("/init.json")));
    EXPECT_EQ(read_file(state_file_), state);
}

// Version 9 is saved but not cached, so the mount fails and the manifest decides. In the same
// start version 2 is downloaded, mounted and written to the state file in place of 9.
TEST_F(VersionManagerTest, InitializeFallsBackToACheckWhenASavedVersionIsMissing) {
    write_file(state_file_, R"({"versions": {"a": "9"}})");
    serve_manifest(R"({"a": "2"})");
    serve_bundle("a", "2", "fresh a2");
    create();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_TRUE(logged(Level::warn, "Failed to mount a version 9: Version not found: a/9"));
    EXPECT_EQ(served("a"), "fresh a2");
    EXPECT_EQ(deserialize_app_state(read_file(state_file_))->versions, (VersionsMap{{"a", "2"}}));
}

// The manifest names the same version that is broken on disk. Unless the bad file is dropped from
// the cache first, version 1 would count as present and no download would follow.
TEST_F(VersionManagerTest, ACorruptSavedBundleIsDeletedAndFetchedAgain) {
    write_file(cache_root_ / "a/1.zip", "truncated garbage");
    write_file(state_file_, R"({"versions": {"a": "1"}})");
    serve_manifest(R"({"a": "1"})");
    serve_bundle("a", "1", "repaired");
    create();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_TRUE(logged(Level::warn, "Deleted corrupt bundle a version 1"));
    EXPECT_TRUE(logged(Level::info, "Downloaded a version 1 (will be applied on restart)"));
    EXPECT_EQ(served("a"), "repaired");
}

TEST_F(VersionManagerTest, OfflineFirstStartFailsWithoutAPeriodicCheck) {
    std::string unreachable;
    {
        // The host lives only in this block. Once it is gone nothing answers at its address, which
        // gives a failed connection rather than an HTTP error status.
        FixtureHost gone;
        unreachable = gone.url("/init.json");
    }
    create({unreachable});
    const auto result = initialize_now();
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().display(), StartsWith("Request to " + unreachable + " failed: "));
    EXPECT_TRUE(logged(Level::error, "Failed to check updates: " + result.error().display()));
    EXPECT_TRUE(manager_->archives()->archives.empty());
    EXPECT_FALSE(fs::exists(state_file_));
    // With nothing mounted, a failed first check ends the start without a periodic task. Such a
    // task would hold a second reference to the manager.
    EXPECT_EQ(manager_.use_count(), 1) << "no periodic task holds the manager";
}

TEST_F(VersionManagerTest, ABundleThatIsNoArchiveNeverEntersTheCache) {
    serve_manifest(R"({"a": "1", "b": "1"})");
    host_.set("/b/a/1.zip", Reply::ok("not a zip"));
    serve_bundle("b", "1", "b1");
    create();
    manager_->stop_update_checks();  // no periodic check may download meanwhile
    ASSERT_TRUE(initialize_now().has_value());
    const std::string refused = "Failed to download a version 1: Failed to download: The bundle from " +
                                host_.url("/b/a/1.zip") + " is not a readable zip archive: ";
    const auto records = log_.records();
    // Compares only the beginning, since the message goes on with the archive reader's own
    // description of the fault.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) {
        return r.level == Level::error && r.message.starts_with(refused);
    }));
    EXPECT_FALSE(fs::exists(cache_root_ / "a/1.zip"));
    EXPECT_FALSE(fs::exists(cache_root_ / "a/1.tmp"));
    EXPECT_EQ(served("b"), "b1");
    EXPECT_EQ(served("a"), "App not found: a");
    EXPECT_EQ(deserialize_app_state(read_file(state_file_))->versions, (VersionsMap{{"b", "1"}}));
}

TEST_F(VersionManagerTest, AFailedEntryKeepsItsEarlierVersionAndTakesNothingElseAway) {
    // Saved: a 1 (cached) and b 1 (cached). The manifest moves both to 2; a's new bundle is missing.
    cache_bundle("a", "1", "a1");
    cache_bundle("b", "1", "b1");
    write_file(state_file_, R"({"versions": {"a": "1", "b": "1"}})");
    serve_manifest(R"({"a": "2", "b": "2"})");
    serve_bundle("b", "2", "b2");
    create();
    const auto info = runtime_.block_on(manager_->check_updates());
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(log_.contains(Level::error, kVersionManagerTarget, "Failed to download a version 2: HTTP status 404 Not Found for URL " +
                                                         host_.url("/b/a/2.zip")));
    // a stays at 1 because that bundle is still cached and its successor could not be fetched; b
    // moves to 2. Failure of one entry neither erases its older version nor holds back the other.
    EXPECT_EQ(deserialize_app_state(read_file(state_file_))->versions, (VersionsMap{{"a", "1"}, {"b", "2"}}));

    // The next start mounts both from what the file names.
    manager_.reset();
    create();
    manager_->stop_update_checks();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_EQ(served("a"), "a1");
    EXPECT_EQ(served("b"), "b2");
}

TEST_F(VersionManagerTest, AStartMountsWhatItCanAndKeepsThePeriodicCheck) {
    // b's saved bundle is gone and the manifest's b cannot be fetched; a must still be served and re-checked.
    cache_bundle("a", "1", "a1");
    write_file(state_file_, R"({"versions": {"a": "1", "b": "7"}})");
    serve_manifest(R"({"a": "1", "b": "8"})");
    options_.check_period = std::chrono::milliseconds(20);
    create();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_TRUE(logged(Level::warn, "Failed to mount b version 7: Version not found: b/7"));
    EXPECT_EQ(served("a"), "a1");
    EXPECT_EQ(served("b"), "App not found: b");
    // Neither b 7 nor b 8 is in the cache, so b disappears from the file altogether while a keeps
    // its version.
    EXPECT_EQ(deserialize_app_state(read_file(state_file_))->versions, (VersionsMap{{"a", "1"}}));
    EXPECT_GT(manager_.use_count(), 1) << "the periodic task holds the manager";

    // Offline, the same start still serves a and keeps re-checking. The first manager must be gone before:
    // a check of its own could still write the state file.
    const std::weak_ptr<VersionManager> first = manager_;
    // The periodic task holds a reference too, so the reset alone does not destroy the manager. It
    // goes away once the task has ended, which the weak pointer makes visible.
    manager_->stop_update_checks();
    manager_.reset();
    for (int i = 0; i < 500 && !first.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(first.expired());
    host_.set("/init.json", Reply::status(503));
    write_file(state_file_, R"({"versions": {"a": "1", "b": "7"}})");
    create();
    // The start reports the failed check, yet a is mounted and the periodic task goes on. This
    // differs from an offline first start, where nothing could be mounted.
    EXPECT_FALSE(initialize_now().has_value());
    EXPECT_EQ(served("a"), "a1");
    EXPECT_GT(manager_.use_count(), 1) << "the periodic task holds the manager";
}

TEST_F(VersionManagerTest, ABrokenBundleIsDeletedOncePerStart) {
    write_file(cache_root_ / "a/1.zip", "garbage");
    create();
    // mount_versions() returns the applications that could not be mounted, so {"a"} here means
    // failure.
    EXPECT_EQ(manager_->mount_versions({{"a", "1"}}), std::vector<std::string>{"a"});
    EXPECT_FALSE(fs::exists(cache_root_ / "a/1.zip"));
    EXPECT_FALSE(manager_->cache_manager()->has_cached_version("a", "1"));
    // The same bundle broken again within this run is kept: no second round of deleting and fetching.
    write_file(cache_root_ / "a/1.zip", "garbage");
    // Deleting the bundle also removed it from the manager's list of cached versions, so the
    // rewritten file has to be registered again before it can be mounted.
    ASSERT_TRUE(manager_->cache_manager()->add_cached_version({"a", "1", cache_root_ / "a/1.zip"}).has_value());
    EXPECT_EQ(manager_->mount_versions({{"a", "1"}}), std::vector<std::string>{"a"});
    EXPECT_TRUE(fs::exists(cache_root_ / "a/1.zip"));
    EXPECT_TRUE(manager_->cache_manager()->has_cached_version("a", "1"));
    const auto records = log_.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& r) { return r.message == "Deleted corrupt bundle a version 1"; }),
              1);
}

TEST_F(VersionManagerTest, ABundleWithUnreadableEntriesIsKeptAndMounted) {
    auto lzma = entry("old.js", "x", 0);
    // Overrides the compression method in the entry's header with one the reader does not support.
    // The archive itself stays readable, so this is a single unreadable file and not a corrupt
    // bundle that would be deleted.
    lzma.method = 14;
    app_cache_test::write_bundle(cache_root_ / "a/1.zip", {entry("index.html", "home"), lzma});
    write_file(state_file_, R"({"versions": {"a": "1"}})");
    create();  // no manifest anywhere: only mounting the saved bundle lets the start succeed
    manager_->stop_update_checks();
    ASSERT_TRUE(initialize_now().has_value());
    EXPECT_EQ(served("a"), "home");
    EXPECT_TRUE(fs::exists(cache_root_ / "a/1.zip"));
    EXPECT_TRUE(log_.contains(Level::warn, kVersionManagerTarget,
                              "1 of the files of a version 1 cannot be read and are not served: " +
                                  sirm::zip::Error::unsupported_method("old.js", 14).text()));
}

TEST_F(VersionManagerTest, ServesWhatWasMountedOverTheLocalPort) {
    serve_manifest(R"({"app": "1"})");
    serve_bundle("app", "1", "<h1>hello</h1>");
    create();
    ASSERT_TRUE(initialize_now().has_value());
    auto client = HttpClient::create().value();
    // The sink takes at most 1 MiB (1 << 20 bytes), far more than this page needs.
    auto body = std::make_shared<StringSink>("local", 1 << 20);
    std::promise<CacheResult<void>> done;
    client->get("http://127.0.0.1:" + std::to_string(manager_->http_port()) + "/app/", body,
                [&](CacheResult<void> r) { done.set_value(std::move(r)); });
    // The callback refers to the local promise, so the test has to wait here before that promise
    // goes out of scope. The request for /app/ names no file and is answered with the bundle's
    // index.html.
    ASSERT_TRUE(done.get_future().get().has_value());
    EXPECT_EQ(body->take(), "<h1>hello</h1>");
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
