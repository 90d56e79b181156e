#pragma once
// Asks the manifest endpoints, in order, which version of each web application is current.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/async/runtime.hpp"
#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

class HttpClient;

// A manifest holds base URLs and one version per application; anything near this size is not one.
inline constexpr std::size_t kMaxManifestBytes = 8 * 1024 * 1024;

class VersionChecker {
public:
    VersionChecker(std::vector<std::string> endpoint_urls, std::shared_ptr<HttpClient> client,
                   std::size_t max_manifest_bytes = kMaxManifestBytes);

    // The first manifest an endpoint delivers. Each endpoint that fails is logged (WARN) and the next one
    // tried; when all fail, the last failure is returned.
    sirm::async::Task<CacheResult<VersionInfo>> fetch_version_info() const;

    const std::vector<std::string>& endpoint_urls() const { return endpoint_urls_; }

private:
    sirm::async::Task<CacheResult<VersionInfo>> fetch_from(const std::string& url) const;

    std::vector<std::string> endpoint_urls_;
    std::shared_ptr<HttpClient> client_;
    std::size_t max_manifest_bytes_;
};

}  // namespace window_manager_plugin::app_cache
