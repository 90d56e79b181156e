#pragma once
// One blocking HTTP(S) GET with the updater's transfer limits: http and https only, at most 10 redirects and
// never from https back to http, a connect time-out, an optional deadline for the whole transfer, a floor
// on the average speed, and a cap on the body, so that no server can hold or flood the caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "support/result/result.hpp"

namespace shell::updater {

struct TransferLimits {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // The whole transfer, connect included; none: only the speed floor ends a slow one.
    std::optional<std::chrono::milliseconds> deadline{};
    // The transfer fails when it averages below `low_speed_bytes` per second over `low_speed_time`.
    long low_speed_bytes = 1024;
    std::chrono::seconds low_speed_time{30};
    // A body announced or received beyond this fails the transfer.
    std::uint64_t max_body_bytes = std::numeric_limits<std::uint64_t>::max();
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Called for every received chunk with its length and the length the server announced, if it did.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Takes each chunk of a 2xx body; an error text aborts the transfer and becomes its outcome.
using BodyWriter = std::function<std::optional<std::string>(std::string_view chunk)>;

// Streams a 2xx body to `write` and returns the final status. Fails only for transfer errors (a URL that is
// not http or https, no connection, a refused redirect, a stall, the deadline, the cap, a writer error);
// the body of any other status is dropped and its status returned.
[[nodiscard]] sirm::Result<long, std::string> http_stream(std::string_view url, std::string_view accept,
                                                          const TransferLimits& limits, const BodyWriter& write,
                                                          const ChunkCallback& on_chunk = {});

[[nodiscard]] inline bool is_2xx(long status) { return status >= 200 && status < 300; }

// The same with the body collected in memory (for small answers: cap it with `max_body_bytes`).
[[nodiscard]] sirm::Result<HttpResponse, std::string> http_get(std::string_view url, std::string_view accept,
                                                               const TransferLimits& limits);

}  // namespace shell::updater
