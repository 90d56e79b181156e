#pragma once
// The local server's answers, without any I/O: a request target in, a response out. Requests are
// /<app>/<path>, answered with <path> of the bundle mounted for <app>.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {
class FileMemory;
class WholeGzipMembers;
}

namespace window_manager_plugin::app_cache {

// Bodies at least this long that lie in a file are sent by the kernel straight from it, which spares copying
// them into the socket; shorter ones go out with the head in one gathered write. Sending from the file takes
// a call or two more (the head apart from the body, and for a gzip member sent in its parts the trailer and
// the cork set and cleared around them); from 64 KB on, they cost less than copying the body.
inline constexpr std::size_t kSendFromFileAt = 64 * 1024;

struct Response {
    unsigned status = 200;
    // In the order they are sent; the server adds the content length and the date after them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const void> owner;  // keeps `body` alive
    std::span<const char> body;
    // Sent before and after `body` when it is an entry's deflate data answered as a gzip member: the member's
    // header and trailer. Empty otherwise.
    std::string before_body{};
    std::string after_body{};
    // Where `body` lies in a file (a bundle's, or a whole gzip member's) that `owner` keeps open, so that the
    // kernel can send it from there; absent for bodies that are only in memory.
    std::optional<sirm::zip::Archive::FileRange> body_file{};
    // Bytes of `body` held in memory for this answer alone (a decompressed file), as opposed to a view into a
    // bundle's mapping or a short text.
    std::size_t held_bytes = 0;

    std::string_view body_text() const { return {body.data(), body.size()}; }
    // The Content-Length: `body` with what is sent around it.
    std::size_t content_length() const { return before_body.size() + body.size() + after_body.size(); }
    // The bytes sent as the body, joined.
    std::string sent_body() const { return before_body + std::string(body_text()) + after_body; }
};

// "Content-Type" for a file name, by its extension (the text after the last ".", case-insensitive).
std::string_view content_type_for(std::string_view name);

// The answer to one request target (raw, as received; the method does not matter). Takes the lock of
// `archives` for the lookup only: the file is read after it is released and the caller writes the answer,
// so neither a large entry nor a slow client holds up every other request.
// `gzip_accepted` (the request's Accept-Encoding takes gzip): a file stored deflated in its bundle is
// answered with its deflate data as it lies there, framed as a gzip member, with "Content-Encoding: gzip"
// and "Vary: Accept-Encoding" after the file headers. Every other answer is the same either way.
Response handle_request(std::string_view target, MountedArchives& archives, bool gzip_accepted = false);
// The same with decompressed files taken from `files`: kept ones are not decompressed again, and a file that
// does not fit beside those held is answered 503 "Server busy" with "Retry-After". With `members`, a gzip
// member from kSendFromFileAt on is answered from its whole file there (the same bytes, no before_body
// or after_body) when one can be had.
Response handle_request(std::string_view target, MountedArchives& archives, FileMemory& files,
                        bool gzip_accepted = false, WholeGzipMembers* members = nullptr);

}  // namespace window_manager_plugin::app_cache
