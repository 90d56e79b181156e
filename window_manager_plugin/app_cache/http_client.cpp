/*
 * Runs HTTP GETs through libcurl's multi interface on one dedicated thread and reports each
 * outcome through a completion. A request is queued under the mutex and the thread is woken; its
 * loop takes the queue, sets up a handle for each transfer, drives them together and turns each
 * finished one into a result. The header and body callbacks run inside multi_perform on that same
 * thread, so a transfer's own fields need no lock. Destroying the client sets the stop flag, and
 * the thread then fails the transfers it still holds before it ends.
 */
#include "window_manager_plugin/app_cache/http_client.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/curl/curl_library.hpp"

namespace window_manager_plugin::app_cache {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

bool starts_with_https(std::string_view url) {
    // The length test comes first because a string_view need not end in a NUL. URL schemes ignore
    // case, so "HTTPS:" counts too.
    return url.size() >= 6 && ::strncasecmp(url.data(), "https:", 6) == 0;
}

const char* reason_phrase(long status) {
    switch (status) {
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        // The message then carries the number alone: 404 gives "HTTP status 404 Not Found for URL
        // ...", 418 gives "HTTP status 418 for URL ...".
        default: return nullptr;
    }
}

HttpError status_error(long status, const std::string& url) {
    std::string message = "HTTP status " + std::to_string(status);
    if (const char* reason = reason_phrase(status)) message += std::string(" ") + reason;
    message += " for URL " + url;
    return {HttpError::Kind::Status, std::move(message), status, {}};
}

}  // namespace

std::optional<AppCacheError> StringSink::begin() { return std::nullopt; }

std::optional<AppCacheError> StringSink::write(std::string_view chunk) {
    // Checked before appending, so the body never grows past the limit. With a limit of 10 and 8
    // bytes held, a chunk of 2 is taken and a chunk of 3 is refused whole.
    if (body_.size() + chunk.size() > max_bytes_) {
        return HttpError{HttpError::Kind::Body,
                         "Response body from " + url_ + " exceeds " + std::to_string(max_bytes_) + " bytes",
                         {},
                         {}};
    }
    body_.append(chunk);
    return std::nullopt;
}

namespace {

// One request from queue to completion. libcurl is given this object's address and that of its
// error buffer, so it must stay in place while the handle exists; it is therefore passed around by
// unique_ptr, which moves only the pointer.
struct Transfer {
    const sirm::curl::Library* lib = nullptr;
    CURL* easy = nullptr;
    std::string url;
    std::shared_ptr<BodySink> sink;
    HttpClient::Done done;
    char error_text[CURL_ERROR_SIZE] = {};
    bool status_checked = false;
    // Set once the sink has accepted begin(). It separates a failure while reading the body from
    // one before it, and tells outcome() whether begin() is still owed.
    bool begun = false;
    bool seen_https = false;
    bool downgraded = false;
    std::optional<long> bad_status;
    std::optional<AppCacheError> sink_error;

    ~Transfer() {
        if (easy) lib->easy_cleanup(easy);
    }

    std::string curl_text(CURLcode code) const {
        // libcurl fills the buffer only when it has details to give; otherwise the general text
        // for the code is used.
        return error_text[0] ? std::string(error_text) : std::string(lib->easy_strerror(code));
    }

    long response_code() const {
        long status = 0;
        lib->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    // Turns the finished transfer into its result. The recorded reasons are looked at before
    // `code`, because a callback that stops the transfer makes libcurl report just a general write
    // error, which would hide the real cause.
    CacheResult<void> outcome(CURLcode code) {
        if (downgraded) {
            return sirm::fail(AppCacheError(HttpError{
                HttpError::Kind::Request, "Redirect from https to http refused for URL " + url, {}, {}}));
        }
        if (bad_status) return sirm::fail(AppCacheError(status_error(*bad_status, url)));
        if (sink_error) return sirm::fail(std::move(*sink_error));
        if (code != CURLE_OK) {
            if (begun) {
                return sirm::fail(AppCacheError(HttpError{
                    HttpError::Kind::Body, "Failed to read the response body from " + url + ": " + curl_text(code),
                    {}, curl_text(code)}));
            }
            return sirm::fail(AppCacheError(HttpError{
                HttpError::Kind::Request, "Request to " + url + " failed: " + curl_text(code), {}, curl_text(code)}));
        }
        // A response without a body never reaches on_body, so its status is checked here: an empty
        // 404 ends with CURLE_OK and would otherwise pass as a success.
        if (const long status = response_code(); !is_success(status)) {
            return sirm::fail(AppCacheError(status_error(status, url)));
        }
        // An empty 2xx body has produced no chunk, so the sink gets its begin() now, before
        // finish().
        if (!begun) {
            if (auto error = sink->begin()) return sirm::fail(std::move(*error));
        }
        if (auto error = sink->finish()) return sirm::fail(std::move(*error));
        return {};
    }
};

// libcurl calls this once per header line, for every response in a redirect chain. Returning
// anything but the given length aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length >= 5 && std::string_view(data, 5) == "HTTP/") {
        // A new response begins: the first one, or one reached by a redirect.
        char* scheme = nullptr;
        t.lib->easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme);
        // The comparison ignores case because libcurl's spelling of the scheme differs between
        // releases.
        const bool https = scheme && ::strcasecmp(scheme, "https") == 0;
        if (https) {
            t.seen_https = true;
        } else if (t.seen_https) {
            // For http, then https, then http, the second response sets seen_https and the third
            // ends up here, before any of its body reaches the sink.
            t.downgraded = true;
            return 0;
        }
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // The status is known by the first chunk and cannot change afterwards, so the check and
    // begin() happen just once. Bodies of redirects that libcurl follows are not passed to this
    // callback.
    if (!t.status_checked) {
        t.status_checked = true;
        if (const long status = t.response_code(); !is_success(status)) {
            t.bad_status = status;  // the body of a failed response is not wanted
            return 0;
        }
        if (auto error = t.sink->begin()) {
            t.sink_error = std::move(error);
            return 0;
        }
        t.begun = true;
    }
    // A chunk reaches the sink as a view into libcurl's buffer, valid only during this call, so a
    // sink must copy what it wants to keep.
    if (auto error = t.sink->write(std::string_view(data, size * count))) {
        t.sink_error = std::move(error);
        return 0;
    }
    return size * count;
}

// Makes the transfer's handle; false when the library cannot.
bool prepare(const sirm::curl::Library& lib, Transfer& transfer, const HttpLimits& limits) {
    transfer.lib = &lib;
    transfer.easy = lib.easy_init();
    if (!transfer.easy) return false;
    CURL* easy = transfer.easy;
    // libcurl copies string options but reads numeric ones as long from a variable argument list,
    // hence the L suffixes and the casts below.
    lib.easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    lib.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // After an https start every hop must stay https; after an http start the header check above catches
    // a return to http once a hop was https.
    const char* redirects = starts_with_https(transfer.url) ? "https" : "http,https";
    lib.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirects);
    lib.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(easy, CURLOPT_MAXREDIRS, limits.max_redirects);
    lib.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl require that the certificate names the host asked for, beside the chain
    // check above.
    lib.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    if (limits.deadline) {
        lib.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline->count()));
    }
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process
    // rather than this thread.
    lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_text);
    lib.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    lib.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    lib.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    return true;
}

CacheResult<void> request_error(const std::string& url, const std::string& why) {
    return sirm::fail(
        AppCacheError(HttpError{HttpError::Kind::Request, "Request to " + url + " failed: " + why, {}, {}}));
}

}  // namespace

// The transfer thread loads libcurl when it starts, so that neither the program's start nor the thread that
// made the client waits for it; transfers asked for before it is ready wait in `pending`. The thread shares
// this state with the client, so that it can outlive a client whose last owner let go on this very thread.
struct HttpClient::Impl {
    HttpLimits limits;
    std::mutex mutex;
    std::condition_variable wake;                    // for a thread without a transfer engine
    std::vector<std::unique_ptr<Transfer>> pending;  // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    const sirm::curl::Library* lib = nullptr;        // set once with multi, guarded by mutex
    CURLM* multi = nullptr;
    // Keyed by handle because that is how libcurl names a finished transfer.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;  // the transfer thread's own
    std::thread thread;

    ~Impl() {
        // Runs once both the client and the thread have let go of the state. The thread has
        // emptied `active` by then, so no easy handle is still attached to the engine.
        if (multi) lib->multi_cleanup(multi);
    }

    // Ends the transfer thread once it has failed the transfers still running.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        notify();
        if (!thread.joinable()) return;
        // A completion that lets go of the client's last owner runs on the transfer thread, which cannot wait
        // for its own end: it ends on its own once the completion has returned.
        if (thread.get_id() == std::this_thread::get_id()) {
            // The thread's own reference keeps this state alive until run() returns.
            thread.detach();
        } else {
            thread.join();
        }
    }

    // Wakes the transfer thread, wherever it waits.
    void notify() {
        const sirm::curl::Library* engine;
        CURLM* handle;
        {
            std::lock_guard lock(mutex);
            engine = lib;
            handle = multi;
        }
        // multi_wakeup may be called from another thread and is remembered if the loop is not
        // polling yet. Without an engine there is nothing to poll; a transfer queued before the
        // engine was published is found by the loop's first take_pending.
        if (handle) {
            engine->multi_wakeup(handle);
        } else {
            wake.notify_one();
        }
    }

    // No lock is held while `done` runs, so a completion may itself ask for another transfer.
    static void finish(std::unique_ptr<Transfer> transfer, CacheResult<void> result) {
        auto done = std::move(transfer->done);
        transfer.reset();  // frees the handle before the caller resumes
        try {
            done(std::move(result));
        } catch (...) {
            // A completion must not end the transfer thread; its owner has lost interest.
        }
    }

    void complete(CURL* easy, CURLcode code) {
        const auto found = active.find(easy);
        if (found == active.end()) return;
        auto transfer = std::move(found->second);
        // The entry leaves the map before the handle is freed, since libcurl may give the same
        // address to a later handle.
        active.erase(found);
        // libcurl wants a handle detached from the engine before it is cleaned up. Its response
        // code stays readable, which outcome() relies on.
        lib->multi_remove_handle(multi, easy);
        auto result = transfer->outcome(code);
        finish(std::move(transfer), std::move(result));
    }

    void run() {
        const auto loaded = sirm::curl::library();
        CURLM* created = loaded ? (*loaded)->multi_init() : nullptr;
        if (!created) {
            refuse_until_stopped(loaded ? "the transfer engine could not be initialised" : loaded.error());
            return;
        }
        {
            std::lock_guard lock(mutex);
            lib = *loaded;
            multi = created;
        }
        // Each round takes new transfers, lets libcurl do what it can without blocking, completes
        // what has finished and then sleeps. The queue and the stop flag are read together, so
        // transfers queued by the time of stopping are failed in that same round.
        for (;;) {
            auto [added, stop] = take_pending(false);
            for (auto& transfer : added) {
                if (stop) {
                    // Built in its own statement: as an argument beside the moved transfer, it
                    // might read the URL after the move.
                    auto error = shut_down_error(transfer->url);
                    finish(std::move(transfer), std::move(error));
                    continue;
                }
                if (!prepare(*lib, *transfer, limits)) {
                    HttpError refused{HttpError::Kind::Request, "Failed to create an HTTP request", {}, {}};
                    finish(std::move(transfer), sirm::fail(AppCacheError(std::move(refused))));
                    continue;
                }
                // Saved because the transfer is moved away in the same call that needs its handle
                // as the key.
                CURL* easy = transfer->easy;
                if (lib->multi_add_handle(multi, easy) != CURLM_OK) {
                    auto error = shut_down_error(transfer->url);
                    finish(std::move(transfer), std::move(error));
                    continue;
                }
                active.emplace(easy, std::move(transfer));
            }
            if (stop) break;
            int running = 0;
            lib->multi_perform(multi, &running);
            int queued = 0;
            // Several transfers may finish in one round, so the messages are read until none is
            // left. Removing a handle invalidates its message, so complete() gets the handle and
            // code by value.
            while (CURLMsg* message = lib->multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) complete(message->easy_handle, message->data.result);
            }
            // Sleeps until a socket is ready, a libcurl timer is due, notify() wakes it or a
            // second has passed.
            lib->multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [easy, transfer] : active) {
            lib->multi_remove_handle(multi, easy);
            auto error = shut_down_error(transfer->url);
            finish(std::move(transfer), std::move(error));
        }
        active.clear();
    }

    // The transfers asked for since the last call, and whether the client is ending; with `wait`, only once
    // there is either.
    std::pair<std::vector<std::unique_ptr<Transfer>>, bool> take_pending(bool wait) {
        std::unique_lock lock(mutex);
        if (wait) wake.wait(lock, [this] { return stopping || !pending.empty(); });
        std::vector<std::unique_ptr<Transfer>> added;
        // Swapping empties the queue in one step and keeps the lock short.
        added.swap(pending);
        return {std::move(added), stopping};
    }

    // Without libcurl every transfer fails at once, with the reason, until the client ends.
    void refuse_until_stopped(const std::string& why) {
        for (;;) {
            auto [added, stop] = take_pending(true);
            for (auto& transfer : added) {
                auto error = request_error(transfer->url, why);
                finish(std::move(transfer), std::move(error));
            }
            // Tested after the loop, so transfers taken together with the stop flag still get
            // their error.
            if (stop) return;
        }
    }

    static CacheResult<void> shut_down_error(const std::string& url) {
        return request_error(url, "the HTTP client has shut down");
    }
};

sirm::Result<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpLimits limits) {
    auto impl = std::make_shared<Impl>();
    impl->limits = limits;
    try {
        // The thread holds its own reference to the state, so the state cannot go away before
        // run() returns; only stop() brings that about.
        impl->thread = std::thread([impl] { impl->run(); });
    } catch (const std::exception& e) {
        return sirm::fail(std::string("the transfer thread could not be started: ") + e.what());
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() { impl_->stop(); }

void HttpClient::get(std::string url, std::shared_ptr<BodySink> sink, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = std::move(url);
    transfer->sink = std::move(sink);
    transfer->done = std::move(done);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pending.push_back(std::move(transfer));
    }
    // Called after the lock is released, because notify() takes the same mutex.
    impl_->notify();
}

// Adapts get() to a coroutine. The transfer is queued when the returned awaitable is awaited, not
// when fetch() is called, so the client must still exist then.
boost::asio::awaitable<CacheResult<void>> HttpClient::fetch(std::string url, std::shared_ptr<BodySink> sink) {
    auto initiate = [this](auto handler, std::string target, std::shared_ptr<BodySink> body) {
        // The guard counts as outstanding work, so the caller's io_context does not run dry and
        // return while the transfer is still on the other thread.
        auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
        get(std::move(target), std::move(body),
            [handler = std::move(handler), work = std::move(work)](CacheResult<void> result) mutable {
                auto executor = work.get_executor();
                // Posted rather than called, so the coroutine does not continue on the transfer
                // thread and hold up the other transfers.
                boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                    std::move(handler)(std::move(result));
                });
            });
    };
    co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(CacheResult<void>)>(
        initiate, boost::asio::use_awaitable, std::move(url), std::move(sink));
}

}  // namespace window_manager_plugin::app_cache
