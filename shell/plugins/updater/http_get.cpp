/*
 * Runs one blocking libcurl transfer and passes the body on chunk by chunk, or collects it in a
 * string. http_stream sets up the handle and a Transfer on its stack; libcurl calls the header and
 * data callbacks with that object while easy_perform runs. The callbacks cannot return errors
 * through C code, so they note the reason in the Transfer and abort, and http_stream reads those
 * notes before it looks at curl's own code.
 */
#include "shell/plugins/updater/http_get.hpp"

#include <strings.h>

#include <memory>

#include "support/curl/curl_library.hpp"
#include "support/url/url.hpp"

namespace shell::updater {
namespace {

constexpr long kMaxRedirects = 10;

// State shared by http_stream and the two callbacks. The pointers are borrowed from http_stream's
// frame and its caller, so the object is usable only during that call.
struct Transfer {
    const sirm::curl::Library* lib = nullptr;
    CURL* curl = nullptr;
    std::string url;
    const TransferLimits* limits = nullptr;
    const BodyWriter* write = nullptr;
    const ChunkCallback* on_chunk = nullptr;
    bool started = false;
    bool seen_https = false;
    // Set when the first body chunk belongs to a status outside 2xx. The abort that follows is
    // deliberate, and http_stream reports it as a normal result.
    std::optional<long> refused_status;
    std::optional<std::string> failure;  // why the transfer was aborted here
    std::uint64_t received = 0;

    std::string over_cap() const {
        return "the answer from " + url + " is larger than " + std::to_string(limits->max_body_bytes) + " bytes";
    }

    // curl gives -1 when the server sent no length, so 0 is a real announced length and is kept.
    std::optional<std::uint64_t> announced_length() const {
        curl_off_t announced = -1;
        if (lib->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0)
            return static_cast<std::uint64_t>(announced);
        return std::nullopt;
    }
};

// libcurl calls this once per header line. Returning anything but the full length aborts the
// transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length >= 5 && std::string_view(data, 5) == "HTTP/") {
        // A new response: the first one or one reached by a redirect. Once a hop was https, all stay https.
        char* scheme = nullptr;
        t->lib->easy_getinfo(t->curl, CURLINFO_SCHEME, &scheme);
        const bool https = scheme != nullptr && ::strcasecmp(scheme, "https") == 0;
        if (https) {
            // Needed for chains such as http to https to http: a request that starts on http may
            // be redirected to either scheme, so the protocol option alone would let the last step
            // through.
            t->seen_https = true;
        } else if (t->seen_https) {
            t->failure = "a redirect from https to http was refused for " + t->url;
            return 0;
        }
    }
    return length;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    try {
        const std::optional<std::uint64_t> announced = t->announced_length();
        // Status and announced length are checked once, before the writer sees any byte. libcurl
        // does not deliver the bodies of redirects it follows, so this status is the final
        // answer's.
        if (!t->started) {
            t->started = true;
            long status = 0;
            t->lib->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
            if (!is_2xx(status)) {
                t->refused_status = status;  // the body of a failed answer is not wanted
                return 0;
            }
            if (announced && *announced > t->limits->max_body_bytes) {
                t->failure = t->over_cap();
                return 0;
            }
        }
        // Counted before writing, so the writer never gets bytes past the cap, even when no length
        // was announced. With a cap of 1000 and 900 received, a chunk of 200 makes 1100 and is
        // dropped whole.
        t->received += length;
        if (t->received > t->limits->max_body_bytes) {
            t->failure = t->over_cap();
            return 0;
        }
        if (auto error = (*t->write)(std::string_view(data, length))) {
            t->failure = std::move(*error);
            return 0;
        }
        // An empty std::function would throw when called, and on_chunk is empty by default.
        if (t->on_chunk && *t->on_chunk) (*t->on_chunk)(length, announced);
    } catch (const std::exception& e) {
        t->failure = e.what();
        return 0;  // aborts the transfer; nothing may unwind through the C library
    } catch (...) {
        t->failure = "the transfer was aborted";
        return 0;
    }
    return length;
}

}  // namespace

sirm::Result<long, std::string> http_stream(std::string_view url, std::string_view accept,
                                            const TransferLimits& limits, const BodyWriter& write,
                                            const ChunkCallback& on_chunk) {
    const auto parsed = sirm::url::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        return sirm::fail("not an http or https URL: " + std::string(url));
    }

    const auto loaded = sirm::curl::library();
    if (!loaded) return sirm::fail("cannot start an HTTP transfer: " + loaded.error());
    const sirm::curl::Library& lib = **loaded;

    // The deleters are function pointers from the loaded library, so every return below frees the
    // handle and the header list.
    std::unique_ptr<CURL, decltype(lib.easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
    if (!curl) return sirm::fail(std::string("cannot start an HTTP transfer"));
    const std::string header = "Accept: " + std::string(accept);
    std::unique_ptr<curl_slist, decltype(lib.slist_free_all)> headers(
        lib.slist_append(nullptr, header.c_str()), lib.slist_free_all);
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.lib = &lib;
    transfer.curl = curl.get();
    transfer.url = parsed->href();
    transfer.limits = &limits;
    transfer.write = &write;
    transfer.on_chunk = &on_chunk;
    CURL* c = curl.get();
    const bool https = parsed->scheme() == "https";
    lib.easy_setopt(c, CURLOPT_URL, transfer.url.c_str());
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https may only be redirected to https; curl refuses other schemes
    // itself.
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    // Without this option curl sets no limit on the total time.
    if (limits.deadline) lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline->count()));
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a program with
    // several threads.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    lib.easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = lib.easy_perform(c);
    // These two come before the curl code because an abort from a callback appears there only as a
    // write error. A 404 with a body ends in such an error, yet the caller must receive 404.
    if (transfer.failure) return sirm::fail(std::move(*transfer.failure));
    if (transfer.refused_status) return *transfer.refused_status;
    if (code == CURLE_TOO_MANY_REDIRECTS) {
        return sirm::fail("more than " + std::to_string(kMaxRedirects) + " redirects from " + transfer.url);
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL && https) {
        return sirm::fail("a redirect from https to another scheme was refused for " + transfer.url);
    }
    if (code != CURLE_OK) {
        // The buffer holds the more detailed message but may be empty, so the general text for the
        // code stands in.
        return sirm::fail(std::string(error_text[0] != '\0' ? error_text : lib.easy_strerror(code)));
    }
    // Also reached by answers without a body, for which on_data never ran. The status can
    // therefore be outside 2xx here, and callers have to test it.
    long status = 0;
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

sirm::Result<HttpResponse, std::string> http_get(std::string_view url, std::string_view accept,
                                                 const TransferLimits& limits) {
    HttpResponse response;
    const BodyWriter collect = [&response](std::string_view chunk) -> std::optional<std::string> {
        response.body.append(chunk);
        return std::nullopt;
    };
    // The body collected so far is discarded on failure. For a status outside 2xx the call
    // succeeds with an empty body.
    SIRM_TRY(response.status, http_stream(url, accept, limits, collect));
    return response;
}

}  // namespace shell::updater
