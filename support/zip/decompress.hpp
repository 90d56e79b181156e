#pragma once
// Streaming decompressors for the compressed methods. Each one fills exactly the caller's buffer, which has
// the entry's declared size, and fails when the stream holds fewer or more bytes than that.
#include "support/result/result.hpp"
#include "support/zip/entry.hpp"
#include "support/zip/error.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace sirm::zip::detail {

// Largest Zstandard window accepted (2^27 = 128 MiB): covers every standard compression level, including the
// long-distance modes, and bounds what a hostile frame header can make the decoder allocate.
inline constexpr int kMaxZstdWindowLog = 27;

// `method` is deflate, bzip2 or zstd; `entry` names the entry in error texts.
[[nodiscard]] Result<void, Error> decompress(Method method, std::span<const std::uint8_t> input,
                                             std::span<std::uint8_t> output, std::string_view entry);

}  // namespace sirm::zip::detail
