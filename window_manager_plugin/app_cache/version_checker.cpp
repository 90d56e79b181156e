/*
 * Fetches the bundle manifest from a list of endpoints, tried one after another in the order
 * given. The first that both answers and parses wins, and later ones are not contacted. Transfer
 * and parse failures alike become an AppCacheError, which is logged and makes the loop move on.
 */
#include "window_manager_plugin/app_cache/version_checker.hpp"

#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/http_client.hpp"

namespace window_manager_plugin::app_cache {

namespace {
constexpr const char* kVersionCheckerTarget = "window_manager_plugin::app_cache::version_checker";
}  // namespace

VersionChecker::VersionChecker(std::vector<std::string> endpoint_urls, std::shared_ptr<HttpClient> client,
                               std::size_t max_manifest_bytes)
    : endpoint_urls_(std::move(endpoint_urls)), client_(std::move(client)), max_manifest_bytes_(max_manifest_bytes) {}

// The URL is held by reference across the suspension. It refers to an element of endpoint_urls_,
// so the checker must outlive the task.
sirm::async::Task<CacheResult<VersionInfo>> VersionChecker::fetch_from(const std::string& url) const {
    auto sink = std::make_shared<StringSink>(url, max_manifest_bytes_);
    if (auto fetched = co_await client_->fetch(url, sink); !fetched) co_return sirm::fail(std::move(fetched).error());
    auto info = deserialize_version_info(sink->take());
    if (!info) {
        // The JSON error's text goes in twice: inside the message for display, and alone as the
        // cause.
        co_return sirm::fail(AppCacheError(HttpError{HttpError::Kind::Decode,
                                                     "Failed to decode the response body from " + url + ": " +
                                                         info.error().message,
                                                     {},
                                                     info.error().message}));
    }
    co_return std::move(*info);
}

sirm::async::Task<CacheResult<VersionInfo>> VersionChecker::fetch_version_info() const {
    std::optional<AppCacheError> last_error;
    for (const auto& url : endpoint_urls_) {
        auto info = co_await fetch_from(url);
        if (info) co_return info;
        SIRM_LOG_WARN(kVersionCheckerTarget, "Failed to fetch from {}: {}", url, info.error().display());
        // Each failure replaces the one before, so the caller gets the last endpoint's error and
        // the earlier ones appear only in the log.
        last_error = std::move(info).error();
    }
    if (last_error) co_return sirm::fail(std::move(*last_error));
    // Reached only when the endpoint list is empty, as any failed attempt would have set
    // last_error.
    co_return sirm::fail(AppCacheError::download_failed("All endpoint URLs failed"));
}

}  // namespace window_manager_plugin::app_cache
