/*
 * Wraps a bundle entry's deflate data as a gzip member: it looks the entry up, borrows the
 * compressed bytes from the mapping and builds the header and trailer from the zip's records.
 */
#include "window_manager_plugin/app_cache/gzip_member.hpp"

namespace window_manager_plugin::app_cache {

namespace {

// Writes four bytes, least significant first whatever the host's order: 0x12345678 becomes 78 56
// 34 12.
void put_u32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

GzipFrame gzip_frame(std::uint32_t crc32, std::uint64_t uncompressed_size) {
    GzipFrame frame;
    // Magic, method deflate, no flags, no modification time, no extra flags, operating system unknown.
    frame.head = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, 0, '\xff'};
    put_u32(frame.tail.data(), crc32);
    // A 5 GiB entry (5368709120 bytes) is recorded as 1073741824.
    put_u32(frame.tail.data() + 4, static_cast<std::uint32_t>(uncompressed_size & 0xffffffffu));
    return frame;
}

std::optional<GzipMember> gzip_member(const std::shared_ptr<const AppArchive>& mounted, std::string_view path) {
    const auto index = find_app_entry(*mounted, path);
    if (!index) return std::nullopt;
    const sirm::zip::Entry& entry = mounted->archive.entry(*index);
    // Only raw deflate data can stand between the header and trailer unchanged.
    if (entry.method != static_cast<std::uint16_t>(sirm::zip::Method::deflate)) return std::nullopt;
    const auto data = mounted->archive.deflate_stream(*index);
    if (!data) return std::nullopt;
    return GzipMember{*index,
                      mounted,
                      {reinterpret_cast<const char*>(data->data()), data->size()},
                      mounted->archive.file_range(*data),
                      gzip_frame(entry.crc32, entry.uncompressed_size)};
}

}  // namespace window_manager_plugin::app_cache
