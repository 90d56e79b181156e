#pragma once
// The one error type of the zip reader: a kind callers can branch on and a display text.
#include <cstdint>
#include <string>
#include <string_view>

namespace sirm::zip {

enum class ErrorKind {
    io,                  // the file cannot be opened, inspected or mapped
    not_an_archive,      // no end of central directory record
    corrupt,             // a record is inconsistent or points outside the file
    multi_disk,          // the archive spans several disks
    unsupported_method,  // a compression method other than stored, deflate, bzip2, Zstandard
    encrypted,           // the entry is encrypted
    too_large,           // the declared uncompressed size is over the entry size cap
    size_mismatch,       // the data does not have the declared size
    crc_mismatch,        // the data does not match its CRC-32
    decompression,       // the compressed stream is malformed or truncated
    not_found,           // no entry of that name
};

class Error {
public:
    Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }
    // The complete display text, e.g. `Entry "app.js" fails its CRC-32 check`.
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

    [[nodiscard]] static Error io(std::string_view what, int errno_value);
    [[nodiscard]] static Error not_an_archive();
    [[nodiscard]] static Error corrupt(std::string_view detail);
    [[nodiscard]] static Error multi_disk();
    [[nodiscard]] static Error unsupported_method(std::string_view entry, std::uint16_t method);
    [[nodiscard]] static Error encrypted(std::string_view entry);
    [[nodiscard]] static Error too_large(std::string_view entry, std::uint64_t declared, std::uint64_t limit);
    [[nodiscard]] static Error larger_than_declared(std::string_view entry, std::uint64_t declared);
    [[nodiscard]] static Error smaller_than_declared(std::string_view entry, std::uint64_t actual,
                                                     std::uint64_t declared);
    [[nodiscard]] static Error stored_sizes_differ(std::string_view entry, std::uint64_t compressed,
                                                   std::uint64_t uncompressed);
    [[nodiscard]] static Error crc_mismatch(std::string_view entry);
    [[nodiscard]] static Error decompression(std::string_view entry, std::string_view detail);
    [[nodiscard]] static Error not_found(std::string_view entry);

    friend bool operator==(const Error&, const Error&) = default;

private:
    ErrorKind kind_;
    std::string text_;
};

}  // namespace sirm::zip
