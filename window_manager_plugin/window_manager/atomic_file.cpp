/*
 * Replaces a file by writing a temporary file in the same folder and renaming it over the target.
 * The guarantee rests on the order of the steps: write, fsync, close, rename, then fsync of the
 * folder. A process that ends before the rename leaves its temporary file behind, and
 * remove_interrupted_replacements recognises such files by the shape of their names.
 */
#include "window_manager_plugin/window_manager/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace window_manager_plugin::window_manager {
namespace {

// mkostemp's suffix: six letters or digits in place of "XXXXXX".
constexpr std::string_view kTemplateSuffix = ".XXXXXX";

// For the target state.json, state.json.a1B2c3 matches: exactly seven characters longer, a dot,
// then six letters or digits. state.json.bak already fails the length test.
bool is_temporary_of(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + kTemplateSuffix.size() || !name.starts_with(target)) return false;
    const std::string_view suffix = name.substr(target.size());
    if (suffix.front() != '.') return false;
    return std::all_of(suffix.begin() + 1, suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Reads errno, so it must run before any other call that could change it.
std::error_code last_error() { return {errno, std::system_category()}; }

// Owns a descriptor and closes it at the end of the scope unless close() already did. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    // close() reports late write errors on some file systems, so its result counts.
    bool close() {
        const int fd = fd_;
        // Cleared before the call, so the destructor does not close the number again even when
        // this close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

sirm::Result<void, std::error_code> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may take only part of the data: when 4 of 10 bytes are written, the next round
        // continues with the remaining 6. A call interrupted by a signal is repeated with the same
        // remainder.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return sirm::fail(last_error());
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

sirm::Result<void, std::error_code> write_temporary(int fd, std::string_view content) {
    Descriptor file(fd);
    if (auto written = write_all(file.get(), content); !written) return written;
    // Has to come before the rename: otherwise a power loss could leave the target name on a file
    // whose data never reached the device.
    if (::fsync(file.get()) != 0) return sirm::fail(last_error());
    if (!file.close()) return sirm::fail(last_error());
    return {};
}

}  // namespace

sirm::Result<void, std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                            std::string_view content) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) return sirm::fail(error);
    }

    // Being beside the target keeps the rename within one folder, since rename cannot cross file
    // systems. mkostemp writes the chosen name into this string, which the later unlink and rename
    // calls rely on.
    std::string temp_path = path.string() + std::string(kTemplateSuffix);
    const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
    if (fd < 0) return sirm::fail(last_error());

    if (auto written = write_temporary(fd, content); !written) {
        ::unlink(temp_path.c_str());
        return written;
    }
    if (::rename(temp_path.c_str(), path.c_str()) != 0) {
        // Saved first because unlink may overwrite errno.
        const std::error_code rename_error = last_error();
        ::unlink(temp_path.c_str());
        return sirm::fail(rename_error);
    }
    // Make the rename itself durable; the new content is already safe, so a failure here is not reported.
    if (!folder.empty()) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return {};
}

std::vector<std::filesystem::path> remove_interrupted_replacements(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> removed;
    const std::string target = path.filename().string();
    // A bare file name has no parent path, so the current folder is searched instead.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code error;
    // A folder that cannot be opened or read ends the loop without an error report; the caller
    // gets the paths deleted until then.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path found = it->path();
        // Kept apart from the loop's own error, so a file that cannot be examined or deleted is
        // skipped and the scan goes on.
        std::error_code type_error;
        if (!is_temporary_of(found.filename().string(), target) || !it->is_regular_file(type_error)) continue;
        if (std::filesystem::remove(found, type_error)) removed.push_back(found);
    }
    return removed;
}

}  // namespace window_manager_plugin::window_manager
