#include "shell/plugins/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace shell::updater {
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

sirm::Result<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return sirm::fail("cannot find the running executable: " + error.message());
    return path;
}

sirm::Result<void, std::string> replace_executable(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string name = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> name_buffer(name.begin(), name.end());
    name_buffer.push_back('\0');
    // mkstemp creates the file with mode 0600 and O_EXCL: nobody else can have it open or swap it.
    const int fd = ::mkstemp(name_buffer.data());
    if (fd < 0) return sirm::fail(errno_text("cannot create a temporary file beside " + target.string()));
    const std::string temporary(name_buffer.data());
    auto give_up = [&](const std::string& why) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return sirm::fail(why);
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(errno_text("cannot write " + temporary));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(errno_text("cannot flush " + temporary));

    // Keep the old file's permissions, and make sure its owner can run it.
    mode_t mode = 0755;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) mode = (old.st_mode & 07777) | S_IRUSR | S_IXUSR;
    if (::fchmod(fd, mode) != 0) return give_up(errno_text("cannot make " + temporary + " executable"));
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return sirm::fail(errno_text("cannot close " + temporary));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string why = errno_text("cannot move the new executable to " + target.string());
        ::unlink(temporary.c_str());
        return sirm::fail(why);
    }
    return {};
}

}  // namespace shell::updater
