#pragma once
// Fetches one version of one application's bundle into the cache folder: received into "<version>.tmp",
// synced, then renamed to "<version>.zip", so a ".zip" made here always holds a complete body.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/async/runtime.hpp"
#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

class CacheManager;
class HttpClient;

// True for a name that may stand as one folder or file name under the cache root: not empty, not "." or
// "..", no "/" or "\", no drive prefix ("C:"), and no NUL or other control character.
bool is_plain_path_component(std::string_view name);

// <base without its trailing "/"s>/<app>/<version>.zip, the names inserted as they are.
std::string download_url(std::string_view base_url, std::string_view app, std::string_view version);

class DownloadManager {
public:
    DownloadManager(std::filesystem::path cache_dir, std::shared_ptr<HttpClient> client);

    // Reuses an existing "<version>.zip" without any request; else tries each base URL in order.
    sirm::async::Task<CacheResult<CachedVersion>> download_bundle(std::string app, std::string version,
                                                                  std::vector<std::string> base_urls) const;
    // One attempt: a 2xx body streamed into `temp_path` (created or emptied first) and synced.
    sirm::async::Task<CacheResult<void>> download_file(std::string url, std::filesystem::path temp_path) const;

    const std::filesystem::path& cache_dir() const { return cache_dir_; }

private:
    std::filesystem::path cache_dir_;
    std::shared_ptr<HttpClient> client_;
};

// The download task of one manifest entry: downloads, registers the bundle and logs the outcome.
sirm::async::Task<void> download_version(std::string app, std::string version, std::vector<std::string> base_urls,
                                         std::shared_ptr<const DownloadManager> download_manager,
                                         std::shared_ptr<CacheManager> cache_manager);

}  // namespace window_manager_plugin::app_cache
