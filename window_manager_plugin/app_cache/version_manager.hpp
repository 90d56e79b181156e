#pragma once
// The long-lived service of the web-app cache: the cache folder index, the manifest checker, the bundle
// downloader, the mounted bundles and the local HTTP server that serves them, plus "app-state.json", which
// remembers the versions to mount at the next start and the server's port.
//
//   auto created = create_version_manager(data / "appCache", data / "app-state.json", urls, interval);
//   // created->port goes to the window manager; later, in the start-up task:
//   if (auto r = co_await initialize(created->manager); !r) { ... r.error().display() ... }
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/async/runtime.hpp"
#include "support/url/url.hpp"
#include "window_manager_plugin/app_cache/http_client.hpp"
#include "window_manager_plugin/app_cache/http_server.hpp"
#include "window_manager_plugin/app_cache/models.hpp"
#include "window_manager_plugin/app_cache/version_checker.hpp"

namespace window_manager_plugin::app_cache {

class CacheManager;
class DownloadManager;
struct MountedArchives;

// Settings that tests shorten; the program uses the defaults.
struct VersionManagerOptions {
    HttpLimits manifest_http = manifest_limits();  // each manifest request
    HttpLimits download_http;                      // bundle downloads
    ServerOptions server;
    std::size_t max_manifest_bytes = kMaxManifestBytes;
    // Replaces the configured whole-second period of the re-check.
    std::optional<std::chrono::milliseconds> check_period;
    // Where the periodic re-check runs; the program's runtime when null.
    sirm::async::Runtime* runtime = nullptr;
};

class VersionManager : public std::enable_shared_from_this<VersionManager> {
public:
    ~VersionManager();
    VersionManager(const VersionManager&) = delete;
    VersionManager& operator=(const VersionManager&) = delete;

    // Writes "app-state.json" with `versions` and the server's port: into a temporary file beside it, synced,
    // then renamed over the old one, so a crash leaves the old file or the new one, never a torn one.
    CacheResult<void> save_app_state(const VersionsMap& versions) const;

    // Fetches the manifest, downloads every version the cache lacks (all at once), then records in the
    // state file, for each application of the manifest, its version when that bundle is in the cache, else
    // the version recorded before (if any): the file names only bundles that are there. Returns the manifest.
    sirm::async::Task<CacheResult<VersionInfo>> check_updates() const;

    // Mounts each application's version from the cache, as many as can be; each one that cannot is logged
    // (WARN) and left as it was. An application already mounted at that version is left alone. A bundle
    // that does not open as an archive is deleted and dropped from the index, so that a check fetches it
    // again, once per start: the same bundle found broken again is kept. Returns the applications not
    // mounted.
    std::vector<std::string> mount_versions(const VersionsMap& versions) const;

    // What "app-state.json" names: the saved versions at first, then what each check recorded.
    VersionsMap recorded_versions() const;

    // The cache stage of start-up (see the free function below).
    sirm::async::Task<CacheResult<void>> initialize();

    // Ends the periodic re-check after its current check; the program never needs to, tests do.
    void stop_update_checks() { stop_requested_ = true; }
    bool update_checks_stopped() const { return stop_requested_; }
    // Whether a periodic check is under way (or about to look at the stop request). Once the checks are
    // stopped and this is false, no check is in flight or will start.
    bool update_check_running() const { return checks_running_ > 0; }

    const std::filesystem::path& state_file() const { return state_file_; }
    std::chrono::milliseconds check_interval() const { return check_interval_; }
    const std::shared_ptr<CacheManager>& cache_manager() const { return cache_manager_; }
    const std::shared_ptr<MountedArchives>& archives() const { return archives_; }
    // The versions the previous run saved; nothing changes them after construction.
    VersionsMap current_versions() const;
    std::uint16_t http_port() const { return http_port_; }
    sirm::async::Runtime& runtime() const;

    struct Parts;
    explicit VersionManager(Parts parts);

private:
    // Records a broken bundle as deleted; false when it was deleted once already during this run.
    bool forget_broken_bundle(const std::string& app, const std::string& version) const;

    std::filesystem::path state_file_;
    std::chrono::milliseconds check_interval_;
    std::shared_ptr<CacheManager> cache_manager_;
    std::shared_ptr<VersionChecker> version_checker_;
    std::shared_ptr<const DownloadManager> download_manager_;
    std::shared_ptr<MountedArchives> archives_;
    mutable std::mutex current_versions_mutex_;
    VersionsMap current_versions_;
    mutable std::mutex recorded_mutex_;
    mutable VersionsMap recorded_versions_;  // guarded by recorded_mutex_
    // Bundles deleted as broken during this run, as "<app>/<version>".
    mutable std::unordered_set<std::string> deleted_broken_;  // guarded by recorded_mutex_
    std::uint16_t http_port_;
    std::unique_ptr<HttpServer> server_;
    sirm::async::Runtime* runtime_;
    std::atomic<bool> stop_requested_ = false;
    std::atomic<int> checks_running_ = 0;
    friend sirm::async::Task<void> run_update_checks(std::shared_ptr<VersionManager> manager);
};

struct CreatedVersionManager {
    std::shared_ptr<VersionManager> manager;
    std::uint16_t port;  // where the local server listens
};

// Reads the state file (a missing or unreadable one counts as empty), indexes the cache folder and starts
// the local server, preferring the port the state file recorded. Writes nothing and logs no line of its own.
CacheResult<CreatedVersionManager> create_version_manager(std::filesystem::path cache_root,
                                                          std::filesystem::path state_file,
                                                          std::vector<std::string> endpoint_urls,
                                                          std::uint64_t check_interval_seconds,
                                                          VersionManagerOptions options = {});

// The same with the configuration's forms: the endpoints as parsed URLs, the interval as a duration.
CacheResult<CreatedVersionManager> create_version_manager(std::filesystem::path cache_root,
                                                          std::filesystem::path state_file,
                                                          const std::vector<sirm::url::Url>& endpoint_urls,
                                                          std::chrono::duration<std::uint64_t> check_interval,
                                                          VersionManagerOptions options = {});

// The cache stage of start-up: deletes partial downloads; mounts the saved versions and deletes every other
// bundle, or else checks, downloads, mounts and saves; then starts the periodic re-check.
sirm::async::Task<CacheResult<void>> initialize(std::shared_ptr<VersionManager> manager);

// Starts the periodic re-check, detached; its first check runs at once. A zero interval starts nothing.
void start_update_checker(std::shared_ptr<VersionManager> manager);
sirm::async::Task<void> run_update_checks(std::shared_ptr<VersionManager> manager);

}  // namespace window_manager_plugin::app_cache
