/*
 * Builds the reader's errors, pairing a kind for callers to branch on with a finished English
 * sentence. Factories that concern one entry put its name into the text, so the message can be
 * shown without further context. Several failures may share a kind and differ only in wording, as
 * the three size mismatches do.
 */
#include "support/zip/error.hpp"

#include <cstring>

namespace sirm::zip {
namespace {

std::string quoted(std::string_view entry) {
    std::string text = "Entry \"";
    text += entry;
    text += '"';
    return text;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// The error number is passed in, so callers can save errno before cleanup calls change it.
Error Error::io(std::string_view what, int errno_value) {
    return {ErrorKind::io, std::string(what) + ": " + std::strerror(errno_value)};
}

Error Error::not_an_archive() {
    return {ErrorKind::not_an_archive, "Not a zip archive: no end of central directory record"};
}

Error Error::corrupt(std::string_view detail) {
    return {ErrorKind::corrupt, "Corrupt zip archive: " + std::string(detail)};
}

Error Error::multi_disk() {
    return {ErrorKind::multi_disk, "Zip archives that span several disks are not supported"};
}

Error Error::unsupported_method(std::string_view entry, std::uint16_t method) {
    return {ErrorKind::unsupported_method, quoted(entry) + " uses unsupported compression method " + number(method)};
}

Error Error::encrypted(std::string_view entry) {
    return {ErrorKind::encrypted, quoted(entry) + " is encrypted, which is not supported"};
}

Error Error::too_large(std::string_view entry, std::uint64_t declared, std::uint64_t limit) {
    return {ErrorKind::too_large, quoted(entry) + " declares " + number(declared) + " bytes, more than the limit of " +
                                      number(limit) + " bytes"};
}

// Gives no actual size, because the decoders stop as soon as the output passes the declared size
// and the full length stays unknown.
Error Error::larger_than_declared(std::string_view entry, std::uint64_t declared) {
    return {ErrorKind::size_mismatch, quoted(entry) + " holds more than its declared " + number(declared) + " bytes"};
}

Error Error::smaller_than_declared(std::string_view entry, std::uint64_t actual, std::uint64_t declared) {
    return {ErrorKind::size_mismatch, quoted(entry) + " holds " + number(actual) + " bytes instead of its declared " +
                                          number(declared) + " bytes"};
}

// Applies to data kept without compression, where both sizes must agree.
Error Error::stored_sizes_differ(std::string_view entry, std::uint64_t compressed, std::uint64_t uncompressed) {
    // Dropping the first letter of the quoted text lets it continue a sentence: Entry "a.js"
    // becomes Stored entry "a.js".
    return {ErrorKind::size_mismatch, "Stored e" + quoted(entry).substr(1) + " has " + number(compressed) +
                                          " bytes of data but declares " + number(uncompressed) + " bytes"};
}

Error Error::crc_mismatch(std::string_view entry) {
    return {ErrorKind::crc_mismatch, quoted(entry) + " fails its CRC-32 check"};
}

Error Error::decompression(std::string_view entry, std::string_view detail) {
    return {ErrorKind::decompression, quoted(entry) + " cannot be decompressed: " + std::string(detail)};
}

Error Error::not_found(std::string_view entry) {
    return {ErrorKind::not_found, "No entry named \"" + std::string(entry) + "\""};
}

}  // namespace sirm::zip
