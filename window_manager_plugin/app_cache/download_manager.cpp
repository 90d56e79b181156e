/*
 * Fetches a bundle from a list of base addresses and puts it in the cache folder. download_version
 * runs the whole job: download_bundle tries the addresses in order, each through download_file and
 * a FileSink that writes to a ".tmp" file, and the result is then added to the CacheManager's
 * index. A file gets its ".zip" name only after it has opened as an archive, and it enters the
 * index only after that.
 */
#include "window_manager_plugin/app_cache/download_manager.hpp"

#include "support/fs/replacement_file.hpp"
#include "support/log/log.hpp"
#include "support/zip/archive.hpp"
#include "window_manager_plugin/app_cache/cache_manager.hpp"
#include "window_manager_plugin/app_cache/http_client.hpp"

namespace window_manager_plugin::app_cache {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadManagerTarget = "window_manager_plugin::app_cache::version_manager";

// Streams a body into a file: created (or emptied) when the response turns out good, synced at the end.
class FileSink final : public BodySink {
public:
    explicit FileSink(fs::path path) : path_(std::move(path)) {}

    // Must succeed before write or finish is called, since both use file_ without checking that it
    // is set.
    std::optional<AppCacheError> begin() override {
        auto file = sirm::fs::ReplacementFile::create_at(path_);
        if (!file) return IoError::from(file.error());
        file_.emplace(std::move(*file));
        return std::nullopt;
    }

    std::optional<AppCacheError> write(std::string_view chunk) override {
        if (auto written = file_->write(chunk); !written) return IoError::from(written.error());
        return std::nullopt;
    }

    std::optional<AppCacheError> finish() override {
        if (auto finished = file_->finish(); !finished) return IoError::from(finished.error());
        return std::nullopt;
    }

private:
    fs::path path_;
    // Empty until begin, so a request that fails earlier leaves the disk untouched.
    std::optional<sirm::fs::ReplacementFile> file_;
};

// Works on bytes, so C2 85 is caught as a pair while C2 A0 and the letter C3 A9 pass.
bool has_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (byte == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

}  // namespace

// Accepts a name only if it stays a single level below the folder it is joined to. "1.2.3" passes;
// "..", "a/b" and "a\b" do not. The rules are the same on every platform, so a backslash is
// refused even where it is an ordinary character.
bool is_plain_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    // On Windows, joining a path with "C:x" can discard the folder on the left, so a letter
    // followed by a colon is refused.
    const bool drive_prefix = name.size() >= 2 && name[1] == ':' &&
                              ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return !drive_prefix && !has_control_character(name);
}

// Trailing slashes of the base are dropped first, so "base//" with "app" and "1.2" gives
// "base/app/1.2.zip". The names go in as they are, without percent-encoding.
std::string download_url(std::string_view base_url, std::string_view app, std::string_view version) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    std::string url(base_url);
    url += '/';
    url += app;
    url += '/';
    url += version;
    url += ".zip";
    return url;
}

DownloadManager::DownloadManager(fs::path cache_dir, std::shared_ptr<HttpClient> client)
    : cache_dir_(std::move(cache_dir)), client_(std::move(client)) {}

// The parameters are taken by value because a task may outlive the caller's arguments; the
// coroutine keeps its own copies.
sirm::async::Task<CacheResult<void>> DownloadManager::download_file(std::string url, fs::path temp_path) const {
    co_return co_await client_->fetch(std::move(url), std::make_shared<FileSink>(std::move(temp_path)));
}

sirm::async::Task<CacheResult<CachedVersion>> DownloadManager::download_bundle(std::string app, std::string version,
                                                                               std::vector<std::string> base_urls) const {
    // Comes before the names are used in a path or a URL, so a refused name creates no folder and
    // sends no request.
    if (!is_plain_path_component(app) || !is_plain_path_component(version)) {
        co_return sirm::fail(AppCacheError::download_failed("Refused name " + app + "/" + version +
                                                            ": not a plain path component"));
    }
    const fs::path app_dir = cache_dir_ / app;
    std::error_code ec;
    fs::create_directories(app_dir, ec);
    if (ec) co_return sirm::fail(AppCacheError(IoError::from(ec)));
    const fs::path temp_path = app_dir / (version + ".tmp");
    const fs::path bundle_path = app_dir / (version + ".zip");

    // A bundle already in place is returned without a request, even if `base_urls` is empty. It is
    // not opened again here, which relies on the ".zip" name being given only to checked archives.
    if ([[maybe_unused]] const auto status = fs::status(bundle_path, ec); !ec) {
        co_return CachedVersion{app, version, bundle_path};
    }
    fs::remove(temp_path, ec);  // a stale partial download; whatever happens here does not matter

    std::optional<AppCacheError> last_error;
    for (const auto& base_url : base_urls) {
        const std::string url = download_url(base_url, app, version);
        auto attempt = co_await download_file(url, temp_path);
        // One failing address only moves the loop on; its error is kept in case no later one
        // succeeds.
        if (!attempt) {
            last_error = std::move(attempt).error();
            continue;
        }
        // Only a bundle that opens as an archive enters the cache: a broken one would never mount.
        if (auto archive = sirm::zip::Archive::open(temp_path); !archive) {
            // Removed at once, since after the last address nothing else here would clear the file
            // away.
            fs::remove(temp_path, ec);
            last_error = AppCacheError::download_failed("The bundle from " + url +
                                                        " is not a readable zip archive: " + archive.error().text());
            continue;
        }
        // The rename comes last, so the final name never shows a half-written bundle. A failure
        // here ends the job, as the trouble is local and another address would not help.
        if (auto placed = sirm::fs::move_into_place(temp_path, bundle_path); !placed)
            co_return sirm::fail(AppCacheError(IoError::from(placed.error())));
        co_return CachedVersion{app, version, bundle_path};
    }
    if (last_error) co_return sirm::fail(std::move(*last_error));
    // Reached only when `base_urls` is empty, because each pass of the loop either returns or sets
    // last_error.
    co_return sirm::fail(AppCacheError::download_failed("Failed to download " + app + "/" + version + " from all URLs"));
}

// Has no result to return: failures end up in the log. The shared pointers keep both managers
// alive while the task is suspended.
sirm::async::Task<void> download_version(std::string app, std::string version, std::vector<std::string> base_urls,
                                         std::shared_ptr<const DownloadManager> download_manager,
                                         std::shared_ptr<CacheManager> cache_manager) {
    try {
        // `app` and `version` are copied, not moved, because the log messages below still need
        // them.
        auto bundle = co_await download_manager->download_bundle(app, version, std::move(base_urls));
        if (!bundle) {
            SIRM_LOG_ERROR(kDownloadManagerTarget, "Failed to download {} version {}: {}", app, version, bundle.error().display());
            co_return;
        }
        // Indexed only once the file is in place, so a lookup cannot find a bundle that is still
        // downloading.
        if (auto added = cache_manager->add_cached_version(std::move(*bundle)); !added) {
            SIRM_LOG_ERROR(kDownloadManagerTarget, "Failed to add {} version {} to cache: {}", app, version, added.error().display());
            co_return;
        }
        SIRM_LOG_INFO(kDownloadManagerTarget, "Downloaded {} version {} (will be applied on restart)", app, version);
    } catch (const std::exception& e) {
        SIRM_LOG_ERROR(kDownloadManagerTarget, "Failed to download {} version {}: {}", app, version, e.what());
    }
}

}  // namespace window_manager_plugin::app_cache
