#pragma once
// Checks of gzip bodies for the server tests: decoded as a client decodes them, and text that compresses
// about as little as a minified script.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace app_cache_test {

// The content of the one gzip member `member` is, decoded by zlib in gzip mode, which checks the trailer's
// CRC-32 and length; nothing when it is no whole, valid member or anything follows it.
inline std::optional<std::string> gunzip(std::string_view member) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = static_cast<uInt>(member.size());
    std::string out;
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return out;
}

// `size` characters of random Base64 text: deflate makes it about three quarters as long.
inline std::string random_text(std::size_t size, std::uint32_t seed) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    std::string text(size, '\n');
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 77 != 76) text[i] = alphabet[random() % alphabet.size()];
    }
    return text;
}

}  // namespace app_cache_test
