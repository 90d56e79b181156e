#include "shell/plugins/updater/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "support/url/url.hpp"

namespace shell::updater {
namespace {

struct Transfer {
    CURL* curl = nullptr;
    std::string body;
    const ChunkCallback* on_chunk = nullptr;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    try {
        transfer->body.append(data, length);
        if (transfer->on_chunk && *transfer->on_chunk) {
            curl_off_t announced = -1;
            std::optional<std::uint64_t> total;
            if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
                announced >= 0) {
                total = static_cast<std::uint64_t>(announced);
            }
            (*transfer->on_chunk)(length, total);
        }
    } catch (...) {
        return 0;  // aborts the transfer; nothing may unwind through the C library
    }
    return length;
}

}  // namespace

sirm::Result<HttpResponse, std::string> http_get(std::string_view url, std::string_view accept,
                                                 const TransferLimits& limits, const ChunkCallback& on_chunk) {
    const auto parsed = sirm::url::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        return sirm::fail("not an http or https URL: " + std::string(url));
    }

    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return sirm::fail(std::string("cannot start an HTTP transfer"));
    const std::string header = "Accept: " + std::string(accept);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, header.c_str()),
                                                                         &curl_slist_free_all);
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer{.curl = curl.get(), .body = {}, .on_chunk = &on_chunk};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, parsed->href().c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        return sirm::fail(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
    }
    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace shell::updater
