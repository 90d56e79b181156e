/*
 * Repeats write until the kernel has taken the whole buffer; an empty buffer succeeds without a
 * call.
 */
#include "support/fs/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace sirm::fs {

sirm::Result<void, std::error_code> write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return sirm::fail(std::error_code(errno, std::system_category()));
        }
        // Nothing would be consumed after a zero return, so retrying could loop forever.
        if (written == 0) return sirm::fail(std::make_error_code(std::errc::io_error));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace sirm::fs
