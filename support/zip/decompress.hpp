#pragma once
// Streaming decompressors for the compressed methods. Each one returns exactly the entry's declared size of
// bytes and fails when the stream holds fewer or more; callers cap the declared size.
#include "support/result/result.hpp"
#include "support/zip/entry.hpp"
#include "support/zip/error.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sirm::zip::detail {

// Largest Zstandard window accepted (2^27 = 128 MiB): covers every standard compression level, including the
// long-distance modes, and bounds what a hostile frame header can make the decoder allocate.
inline constexpr int kMaxZstdWindowLog = 27;

// `method` is deflate, bzip2 or zstd; `entry` names the entry in error texts.
[[nodiscard]] Result<std::vector<std::uint8_t>, Error> decompress(Method method, std::span<const std::uint8_t> input,
                                                                  std::size_t declared_size, std::string_view entry);

// Whether a raw deflate stream inflates to exactly `declared_size` bytes with CRC-32 `crc`, decoded through a
// small scratch window so that nothing of the size of the entry is held. The errors are those of decompress,
// and crc_mismatch.
[[nodiscard]] Result<void, Error> check_deflate(std::span<const std::uint8_t> input, std::size_t declared_size,
                                                std::uint32_t crc, std::string_view entry);

}  // namespace sirm::zip::detail
