#include "window_manager_plugin/window_manager/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace window_manager_plugin::window_manager {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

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
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

sirm::Result<void, std::error_code> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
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

    std::string temp_path = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
    if (fd < 0) return sirm::fail(last_error());

    if (auto written = write_temporary(fd, content); !written) {
        ::unlink(temp_path.c_str());
        return written;
    }
    if (::rename(temp_path.c_str(), path.c_str()) != 0) {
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

}  // namespace window_manager_plugin::window_manager
