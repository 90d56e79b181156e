#pragma once
// A read-only memory mapping of a whole file; the mapping keeps the file referenced after its descriptor
// is closed.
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

private:
    MappedFile(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
    void release() noexcept;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace sirm::zip::detail
