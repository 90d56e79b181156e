#pragma once
// One blocking HTTP(S) GET with the updater's transfer limits: http and https only (redirects included),
// a connect time-out, and a floor on the transfer speed so a stalled server cannot hold the caller forever.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace shell::updater {

struct TransferLimits {
    std::chrono::seconds connect_timeout{30};
    // The transfer fails when it stays below `low_speed_bytes` per second for `low_speed_time`.
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_time{60};
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Called for every received chunk with its length and the length the server announced, if it did.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// Fails only for transfer errors (a URL that is not http or https, no connection, a stall); any HTTP
// status comes back in the response.
[[nodiscard]] sirm::Result<HttpResponse, std::string> http_get(std::string_view url, std::string_view accept,
                                                               const TransferLimits& limits,
                                                               const ChunkCallback& on_chunk = {});

}  // namespace shell::updater
