#pragma once
// A deflated bundle entry answered as a gzip member: the entry's deflate data exactly as it lies in the
// bundle between a gzip header and a trailer made from the zip's own records, so a client that takes gzip
// gets the file's bytes after decoding without the server inflating or compressing anything.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {

struct GzipFrame {
    std::array<char, 10> head{};
    std::array<char, 8> tail{};  // the CRC-32 and the size mod 2^32 of the data, little-endian
};

GzipFrame gzip_frame(std::uint32_t crc32, std::uint64_t uncompressed_size);

struct GzipMember {
    std::size_t index = 0;  // the entry's, in its bundle
    // The deflate data, a view into the bundle's mapping, which `owner` keeps mapped.
    std::shared_ptr<const void> owner;
    std::span<const char> deflate;
    // Where `deflate` lies in the bundle's file, when the bundle was opened from one.
    std::optional<sirm::zip::Archive::FileRange> file;
    GzipFrame frame;

    // Bytes of the member as sent: header, deflate data, trailer.
    [[nodiscard]] std::size_t size() const { return frame.head.size() + deflate.size() + frame.tail.size(); }
};

// The member for `path` in `mounted` when it names a deflated entry whose data checks out (see
// sirm::zip::Archive::deflate_stream); nothing otherwise, and the file is then read as usual, with its errors.
std::optional<GzipMember> gzip_member(const std::shared_ptr<const AppArchive>& mounted, std::string_view path);

}  // namespace window_manager_plugin::app_cache
