/*
 * Maps a regular file read-only and ties the mapping and its descriptor to one movable object.
 * Opening closes the descriptor on each failure path; on success the object owns both until it is
 * destroyed or assigned over.
 */
#include "support/zip/mapped_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace sirm::zip::detail {

Result<MappedFile, Error> MappedFile::open(const std::filesystem::path& path) {
    const std::string where = path.string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::io("Cannot open " + where, errno));

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int saved = errno;
        ::close(fd);
        return fail(Error::io("Cannot inspect " + where, saved));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // No system call failed here, so errno has nothing to report and EINVAL stands in.
        return fail(Error::io("Cannot map " + where, EINVAL));
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap rejects a length of zero, so an empty file becomes an object without mapping or
    // descriptor.
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0, -1);  // nothing to map; the archive parser reports it
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        const int saved = errno;
        ::close(fd);
        return fail(Error::io("Cannot map " + where, saved));
    }
    return MappedFile(static_cast<const std::uint8_t*>(data), size, fd);
}

// Emptying the source leaves its destructor nothing to release, so nothing is unmapped or closed
// twice.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test, self-assignment would release the mapping and lose it.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

// Resetting the fields makes a repeated call harmless.
void MappedFile::release() noexcept {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

}  // namespace sirm::zip::detail
