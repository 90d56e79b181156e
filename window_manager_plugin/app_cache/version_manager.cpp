/*
 * Builds the web-app cache service and runs its check, mount and save cycle. Creation reads the
 * saved state, indexes the cache folder and starts the server on a still empty set of archives,
 * which mounting fills later. Start-up then mounts the saved versions, and turns to the manifest
 * only when there are none or one does not mount. The periodic loop downloads and records new
 * versions but mounts nothing, so they are served from the next start on. The state file, the
 * cache index and the mounted archives are kept apart, and most steps here bring one in line with
 * another.
 */
#include "window_manager_plugin/app_cache/version_manager.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/async/join_all.hpp"
#include "support/async/timer.hpp"
#include "support/fs/replacement_file.hpp"
#include "support/log/init.hpp"
#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/cache_manager.hpp"
#include "window_manager_plugin/app_cache/download_manager.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersionManagerTarget = "window_manager_plugin::app_cache::version_manager";

// The saved state, or an empty one when the file is missing, unreadable, not UTF-8 or not a state.
AppState read_saved_state(const fs::path& state_file) {
    std::ifstream in(state_file, std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad() || !is_valid_utf8(text)) return {};
    auto state = deserialize_app_state(text);
    return state ? std::move(*state) : AppState{};
}

// Ends the process on failure, so a client that cannot be made does not reach the caller of
// create_version_manager as an error result.
std::shared_ptr<HttpClient> create_client_or_stop(const HttpLimits& limits) {
    auto client = HttpClient::create(limits);
    if (!client) {
        // Nothing of the cache can work without it, and the program cannot start without the cache service.
        SIRM_LOG_ERROR(kVersionManagerTarget, "Failed to create HTTP client: {}", client.error());
        std::fprintf(stderr, "Failed to create HTTP client: %s\n", client.error().c_str());
        // abort() runs no destructors and no exit handlers, so log lines still buffered would be
        // lost without this flush.
        sirm::log::flush();
        std::abort();
    }
    return std::move(*client);
}

}  // namespace

// Defined only in this source file, so the constructor, public because make_shared has to reach
// it, can be called only from here. The fields are filled by position in create_version_manager:
// their order must match there.
struct VersionManager::Parts {
    fs::path state_file;
    std::chrono::milliseconds check_interval;
    std::shared_ptr<CacheManager> cache_manager;
    std::shared_ptr<VersionChecker> version_checker;
    std::shared_ptr<const DownloadManager> download_manager;
    std::shared_ptr<MountedArchives> archives;
    VersionsMap current_versions;
    std::unique_ptr<HttpServer> server;
    sirm::async::Runtime* runtime;
};

// Members are initialised in the order the header declares them, and two pairs depend on it:
// current_versions_ copies the map before recorded_versions_ moves it away, and http_port_ is read
// before the server is moved. `parts.server` must not be null.
VersionManager::VersionManager(Parts parts)
    : state_file_(std::move(parts.state_file)),
      check_interval_(parts.check_interval),
      cache_manager_(std::move(parts.cache_manager)),
      version_checker_(std::move(parts.version_checker)),
      download_manager_(std::move(parts.download_manager)),
      archives_(std::move(parts.archives)),
      current_versions_(parts.current_versions),
      recorded_versions_(std::move(parts.current_versions)),
      http_port_(parts.server->port()),
      server_(std::move(parts.server)),
      runtime_(parts.runtime) {}

// Members go in reverse order of declaration, so the server is destroyed before this object lets
// go of the archives it serves.
VersionManager::~VersionManager() = default;

VersionsMap VersionManager::current_versions() const {
    std::lock_guard lock(current_versions_mutex_);
    return current_versions_;
}

sirm::async::Runtime& VersionManager::runtime() const {
    return runtime_ ? *runtime_ : sirm::async::default_runtime();
}

// Touches the file only: recorded_versions_ is left to the caller. The port goes in beside the
// versions because the next start asks for the same one. A failed serialization returns before the
// old file is touched.
CacheResult<void> VersionManager::save_app_state(const VersionsMap& versions) const {
    std::error_code ec;
    fs::create_directories(state_file_.parent_path(), ec);
    if (ec) return sirm::fail(AppCacheError(IoError::from(ec)));
    auto text = serialize_app_state(AppState{versions, http_port_});
    if (!text) return sirm::fail(AppCacheError(std::move(text).error()));
    // The file holds either its old content or all of the new one.
    if (auto written = sirm::fs::replace_file_atomically(state_file_, *text); !written)
        return sirm::fail(AppCacheError(IoError::from(written.error())));
    return {};
}

VersionsMap VersionManager::recorded_versions() const {
    std::lock_guard lock(recorded_mutex_);
    return recorded_versions_;
}

// Example: the manifest names a=2 and b=5, the cache holds a=1 and b=5, and a=1 is on record. Only
// a=2 is downloaded. If that fails, the file gets a=1 and b=5; if it succeeds, a=2 and b=5. An
// application the manifest no longer names drops out of the record, and one with neither version
// in the cache gets no entry.
sirm::async::Task<CacheResult<VersionInfo>> VersionManager::check_updates() const {
    auto info = co_await version_checker_->fetch_version_info();
    if (!info) co_return info;
    SIRM_LOG_INFO(kVersionManagerTarget, "Checking updates {}", fmt_version_info(*info));
    std::vector<sirm::async::Task<void>> downloads;
    for (const auto& [app, version] : info->versions) {
        if (cache_manager_->has_cached_version(app, version)) continue;
        SIRM_LOG_INFO(kVersionManagerTarget, "New version detected for {}: {}, downloading...", app, version);
        downloads.push_back(download_version(app, version, info->asset_base_urls, download_manager_, cache_manager_));
    }
    // The downloads hand back no result. Whether each one worked is read from the cache index in
    // the loop below.
    co_await sirm::async::join_all(std::move(downloads));
    // A version whose download failed is not there: the next start mounts the one recorded before, if
    // that one is there.
    const VersionsMap earlier = recorded_versions();
    VersionsMap on_disk;
    for (const auto& [app, version] : info->versions) {
        if (cache_manager_->has_cached_version(app, version)) {
            on_disk.emplace(app, version);
        } else if (const auto kept = earlier.find(app);
                   kept != earlier.end() && cache_manager_->has_cached_version(app, kept->second)) {
            on_disk.emplace(app, kept->second);
        }
    }
    // The file is written first and the copy in memory replaced after it, so a failed save leaves
    // recorded_versions_ as it was. The bundles already downloaded stay in the cache, and the next
    // check finds them there.
    if (auto saved = save_app_state(on_disk); !saved) co_return sirm::fail(std::move(saved).error());
    {
        std::lock_guard lock(recorded_mutex_);
        recorded_versions_ = std::move(on_disk);
    }
    co_return info;
}

std::vector<std::string> VersionManager::mount_versions(const VersionsMap& versions) const {
    SIRM_LOG_INFO(kVersionManagerTarget, "Mounting versions: {}", fmt_versions_map(versions));
    std::vector<std::string> not_mounted;
    for (const auto& [app, version] : versions) {
        auto cached = cache_manager_->get_cached_version(app, version);
        if (!cached) {
            SIRM_LOG_WARN(kVersionManagerTarget, "Failed to mount {} version {}: {}", app, version, cached.error().display());
            not_mounted.push_back(app);
            continue;
        }
        // Copied because the mount below takes `cached` over, while deleting a corrupt bundle
        // still needs its path.
        const fs::path bundle = cached->path;
        // Locked anew for each application, so that others waiting for the archives get a turn
        // between two bundles.
        std::unique_lock lock(archives_->mutex);
        // The whole cached_version is compared, not just the version text. A match counts as
        // mounted and is not reported to the caller.
        if (const auto found = archives_->archives.find(app);
            found != archives_->archives.end() && found->second->cached_version == *cached) {
            continue;
        }
        auto mounted = mount_archive(archives_->archives, std::move(*cached));
        if (!mounted) {
            // Released before the logging and the file removal, which need no lock, and before
            // forget_broken_bundle takes recorded_mutex_: the two mutexes are not held together
            // here.
            lock.unlock();
            SIRM_LOG_WARN(kVersionManagerTarget, "Failed to mount {} version {}: {}", app, version, mounted.error().error.display());
            not_mounted.push_back(app);
            // The index entry goes before the file does. With it gone, check_updates sees the
            // version as missing and downloads it again. When the same bundle breaks a second
            // time, forget_broken_bundle returns false and the entry stays, so the checks do not
            // fetch it over and over.
            if (mounted.error().bundle_corrupt && forget_broken_bundle(app, version)) {
                std::error_code ignored;
                fs::remove(bundle, ignored);
                SIRM_LOG_WARN(kVersionManagerTarget, "Deleted corrupt bundle {} version {}", app, version);
            }
            continue;
        }
        SIRM_LOG_INFO(kVersionManagerTarget, "Mounted {} version {}", app, version);
        // Unreadable entries do not undo the mount. Only their number and the first of them are
        // logged.
        if (!mounted->empty()) {
            SIRM_LOG_WARN(kVersionManagerTarget, "{} of the files of {} version {} cannot be read and are not served: {}",
                          mounted->size(), app, version, mounted->front());
        }
    }
    return not_mounted;
}

bool VersionManager::forget_broken_bundle(const std::string& app, const std::string& version) const {
    {
        std::lock_guard lock(recorded_mutex_);
        // The key, such as "notes/1.4", is not removed again during the run, even after a good
        // download. insert() reports false in `second` when it was there already.
        if (!deleted_broken_.insert(app + "/" + version).second) return false;
    }
    cache_manager_->remove_cached_version(app, version);
    return true;
}

CacheResult<CreatedVersionManager> create_version_manager(fs::path cache_root, fs::path state_file,
                                                          std::vector<std::string> endpoint_urls,
                                                          std::uint64_t check_interval_seconds,
                                                          VersionManagerOptions options) {
    // Read before the server starts, because the saved port is the one it should prefer.
    AppState saved = read_saved_state(state_file);
    // A save that a crash interrupted leaves its temporary file; the next save would not reuse it.
    (void)sirm::fs::remove_interrupted_replacements(state_file);
    SIRM_TRY(auto cache_manager, CacheManager::scan_cache_dir(cache_root));
    auto checker = std::make_shared<VersionChecker>(std::move(endpoint_urls), create_client_or_stop(options.manifest_http),
                                                    options.max_manifest_bytes);
    auto downloads = std::make_shared<const DownloadManager>(cache_root, create_client_or_stop(options.download_http));
    auto archives = std::make_shared<MountedArchives>();
    // The server and the manager share this one object, so what mount_versions adds later reaches
    // the server without a restart.
    auto server = start_http_server(archives, saved.http_port, options.server);
    if (!server) return sirm::fail(AppCacheError(std::move(server).error()));

    // A period given in the options wins over the configured seconds; otherwise 300 seconds become
    // 300000 ms.
    const auto interval = options.check_period.value_or(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(check_interval_seconds)));
    auto manager = std::make_shared<VersionManager>(VersionManager::Parts{
        std::move(state_file), interval, std::move(cache_manager), std::move(checker), std::move(downloads),
        std::move(archives), std::move(saved.versions), std::move(*server), options.runtime});
    // Read before the return statement moves `manager`: the braces are evaluated left to right, so
    // reading it there would go through an emptied pointer.
    const std::uint16_t port = manager->http_port();
    return CreatedVersionManager{std::move(manager), port};
}

CacheResult<CreatedVersionManager> create_version_manager(fs::path cache_root, fs::path state_file,
                                                          const std::vector<sirm::url::Url>& endpoint_urls,
                                                          std::chrono::duration<std::uint64_t> check_interval,
                                                          VersionManagerOptions options) {
    std::vector<std::string> texts;
    texts.reserve(endpoint_urls.size());
    for (const auto& url : endpoint_urls) texts.push_back(url.href());
    return create_version_manager(std::move(cache_root), std::move(state_file), std::move(texts),
                                  check_interval.count(), std::move(options));
}

// Needs an object owned by a shared_ptr, as create_version_manager makes it. The qualified name is
// required, since the member function hides the free one, whose coroutine then holds the manager
// alive.
sirm::async::Task<CacheResult<void>> VersionManager::initialize() {
    return app_cache::initialize(shared_from_this());
}

sirm::async::Task<CacheResult<void>> initialize(std::shared_ptr<VersionManager> manager) {
    SIRM_LOG_INFO(kVersionManagerTarget, "Initializing VersionManager");
    if (auto removed = manager->cache_manager()->remove_temp_files(); !removed) {
        co_return sirm::fail(std::move(removed).error());
    }
    const VersionsMap saved = manager->current_versions();
    // The test for an empty map matters: mounting nothing also reports no failures, and the
    // cleanup would then run with nothing to keep. It runs only once every saved version is
    // mounted, so older bundles survive while one may still be needed.
    if (!saved.empty() && manager->mount_versions(saved).empty()) {
        manager->cache_manager()->cleanup_old_versions(saved);
        start_update_checker(manager);
        co_return CacheResult<void>{};
    }
    // Nothing saved, or some saved bundle could not be mounted: what did mount stays and is served.
    auto info = co_await manager->check_updates();
    if (!info) {
        SIRM_LOG_ERROR(kVersionManagerTarget, "Failed to check updates: {}", info.error().display());
        bool any_mounted = false;
        {
            // The server is already running and shares these archives, so even this short look
            // takes the lock.
            std::lock_guard lock(manager->archives()->mutex);
            any_mounted = !manager->archives()->archives.empty();
        }
        // One broken entry must not stop the re-check that can mend it.
        if (any_mounted) start_update_checker(manager);
        co_return sirm::fail(std::move(info).error());
    }
    // Only what the check found on disk is mounted; an application whose new version failed keeps its mount.
    const VersionsMap on_disk = manager->recorded_versions();
    manager->mount_versions(on_disk);
    if (auto saved_state = manager->save_app_state(on_disk); !saved_state) {
        SIRM_LOG_ERROR(kVersionManagerTarget, "Failed to save state file: {}", saved_state.error().display());
        co_return sirm::fail(std::move(saved_state).error());
    }
    start_update_checker(manager);
    co_return CacheResult<void>{};
}

void start_update_checker(std::shared_ptr<VersionManager> manager) {
    if (manager->check_interval() <= std::chrono::milliseconds::zero()) {
        SIRM_LOG_WARN(kVersionManagerTarget, "Periodic update check disabled: the interval is 0 seconds");
        return;
    }
    // Fetched first because the next line moves `manager` into the task. The manager only points
    // to the runtime and does not own it.
    auto& runtime = manager->runtime();
    runtime.spawn(run_update_checks(std::move(manager)), "app cache update checks");
}

namespace {

// Counts one periodic check for as long as it lives.
class CheckRunning {
public:
    // Being tied to scope, the count also drops when the loop returns or an exception passes
    // through. The counter belongs to the manager, which must outlive this object.
    explicit CheckRunning(std::atomic<int>& count) : count_(count) { ++count_; }
    ~CheckRunning() { --count_; }
    CheckRunning(const CheckRunning&) = delete;
    CheckRunning& operator=(const CheckRunning&) = delete;

private:
    std::atomic<int>& count_;
};

}  // namespace

// The coroutine owns a reference to the manager, so the manager lives until the loop ends, which
// takes a stop request. That request is noticed only after the next tick, up to one interval
// later.
sirm::async::Task<void> run_update_checks(std::shared_ptr<VersionManager> manager) {
    sirm::async::Interval every(manager->check_interval());
    for (;;) {
        co_await every.tick();
        // Counted as running before the stop request is read, so that whoever stops the checks and then sees
        // none running knows that none is in flight or about to start.
        const CheckRunning running(manager->checks_running_);
        if (manager->update_checks_stopped()) co_return;
        // An exception leaving this detached task would end the checks for the rest of the run.
        // Caught here, it costs one check, and the next follows at the usual tick.
        try {
            auto checked = co_await manager->check_updates();
            if (!checked) SIRM_LOG_ERROR(kVersionManagerTarget, "Error checking updates: {}", checked.error().display());
        } catch (const std::exception& e) {
            SIRM_LOG_ERROR(kVersionManagerTarget, "Error checking updates: {}", e.what());
        }
    }
}

}  // namespace window_manager_plugin::app_cache
