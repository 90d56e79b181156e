#pragma once
// A read-only memory mapping of a whole file, and the file's descriptor, kept open beside it so that its
// bytes can also be sent to a socket by the kernel without a copy through the mapping.
#include "support/result/result.hpp"
#include "support/zip/error.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace sirm::zip::detail {

class MappedFile {
public:
    [[nodiscard]] static Result<MappedFile, Error> open(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
    // Open read-only for as long as the mapping; -1 for an empty file, which is not mapped.
    [[nodiscard]] int descriptor() const noexcept { return fd_; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size, int fd) noexcept : data_(data), size_(size), fd_(fd) {}
    void release() noexcept;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1;
};

}  // namespace sirm::zip::detail
