#pragma once
// The HTTP client of the cache (manifest fetches and bundle downloads). One client drives all of its
// transfers on one thread of its own, so the downloads of one check run concurrently without a thread each.
//
// Every client speaks only http and https, verifies server certificates, follows at most 10 redirects and
// never from https to http, gives up on a connection after its connect time-out, on a transfer that
// averages under 1 KiB/s over 30 s (a speed floor, not a total time limit: large bundles on slow links
// finish), and, where one is set, when the whole transfer outlasts its deadline.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

struct HttpLimits {
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
    // A transfer that averages under `low_speed_bytes` per second over `low_speed_time` is aborted.
    std::chrono::seconds low_speed_time = std::chrono::seconds(30);
    long low_speed_bytes = 1024;
    long max_redirects = 10;
    // The whole transfer, connect included; none: only the speed floor ends a slow one.
    std::optional<std::chrono::milliseconds> deadline;
};

// A manifest request: 15 s in all, so that silent or trickling endpoints cannot hold the start.
[[nodiscard]] inline HttpLimits manifest_limits() {
    return {.connect_timeout = std::chrono::seconds(15), .deadline = std::chrono::seconds(15)};
}

// Where the body of a transfer goes. Called on the client's thread, in this order: begin once the final
// response is known to have a 2xx status (also for an empty body), write per chunk, finish after the last.
// A returned error aborts the transfer and becomes its outcome.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual std::optional<AppCacheError> begin() = 0;
    virtual std::optional<AppCacheError> write(std::string_view chunk) = 0;
    virtual std::optional<AppCacheError> finish() = 0;
};

// Collects the body in memory, refusing one longer than `max_bytes`.
class StringSink final : public BodySink {
public:
    StringSink(std::string url, std::size_t max_bytes) : url_(std::move(url)), max_bytes_(max_bytes) {}
    std::optional<AppCacheError> begin() override;
    std::optional<AppCacheError> write(std::string_view chunk) override;
    std::optional<AppCacheError> finish() override { return std::nullopt; }
    std::string take() { return std::move(body_); }

private:
    std::string url_;
    std::size_t max_bytes_;
    std::string body_;
};

class HttpClient {
public:
    using Done = std::move_only_function<void(CacheResult<void>)>;

    // Fails when its thread cannot be started. libcurl is loaded by that thread; where it cannot be, every
    // transfer fails with the reason.
    static sirm::Result<std::shared_ptr<HttpClient>, std::string> create(HttpLimits limits = {});
    // Ends the transfer thread; transfers still running end with an error. Run on that thread (the last owner
    // let go in a completion), it does not wait for the thread, which ends once the completion has returned.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET of `url` (no headers of our own). `done` runs once, on the client's thread.
    void get(std::string url, std::shared_ptr<BodySink> sink, Done done);
    // The same, awaited from a task: resumes on the task's executor. The client's thread posts the resumption
    // there, so a private runtime must outlive the client (the program's own runtime is never destroyed).
    boost::asio::awaitable<CacheResult<void>> fetch(std::string url, std::shared_ptr<BodySink> sink);

    struct Impl;

private:
    explicit HttpClient(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;  // shared with the transfer thread
};

}  // namespace window_manager_plugin::app_cache
