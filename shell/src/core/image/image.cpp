/*
 * Checks image sizes, wraps raw RGBA buffers as shared immutable images and reads image files into
 * memory. Limits are tested before the work that relies on them, and failures come back as errors
 * with the sizes or the path in their text.
 */
#include "image.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace shell::detail {

namespace {

// Compressed files are smaller than their pixels; a file beyond this is no image we would decode.
constexpr std::uint64_t max_image_file_bytes = max_image_bytes;

}  // namespace

sirm::Result<void, Error> check_image_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) {
        return sirm::fail(Error::invalid_argument("an image needs at least one pixel, got " + std::to_string(width) + " x " +
                                  std::to_string(height)));
    }
    if (width > max_image_side || height > max_image_side) {
        return sirm::fail(Error::invalid_argument("image of " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels is too large: at most " + std::to_string(max_image_side) +
                                  " pixels a side"));
    }
    // The side check must come first: it bounds this product to 16384 * 16384 * 4, or 1 GiB, so it
    // cannot overflow. 8192 x 8192 is exactly 256 MiB and still passes.
    if (width * height * 4 > max_image_bytes) {
        return sirm::fail(Error::invalid_argument("image of " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels is too large: at most 256 MiB of pixels"));
    }
    return {};
}

sirm::Result<std::shared_ptr<const Image>, Error> Image::from_rgba(std::vector<std::uint8_t> rgba,
                                                                  std::uint64_t width, std::uint64_t height) {
    // Must run before the multiplication below, which could wrap for huge sizes and then match a
    // small buffer. It also makes the casts to 32 bits lossless.
    SIRM_TRY_VOID(check_image_size(width, height));
    const std::uint64_t expected = width * height * 4;
    if (rgba.size() != expected) {
        return sirm::fail(Error::invalid_argument("rgba buffer of " + std::to_string(rgba.size()) + " bytes does not match " +
                                  std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
                                  std::to_string(expected) + " bytes expected)"));
    }
    return std::make_shared<const Image>(std::move(rgba), static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height));
}

sirm::Result<std::vector<std::uint8_t>, Error> read_image_file(const std::string& path) {
    auto unreadable = [&](const std::string& reason) {
        return Error(ErrorKind::Io, "cannot read image file " + path + ": " + reason);
    };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return sirm::fail(unreadable(error.message()));
    // Directories, pipes and devices are refused before opening, as they have no fixed size to
    // read and opening a pipe could block.
    if (!std::filesystem::is_regular_file(status)) return sirm::fail(unreadable("not a regular file"));
    // `ate` opens the file at its end, so `tellg` gives the size; `seekg(0)` must then go back
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return sirm::fail(unreadable(std::strerror(errno)));
    const std::streamoff size = in.tellg();
    if (size < 0) return sirm::fail(unreadable("cannot tell its size"));
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(size) > max_image_file_bytes) return sirm::fail(unreadable("file too large"));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // Fails if the file has become shorter since it was measured. An empty file passes and gives
    // an empty vector.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return sirm::fail(unreadable("read failed"));
    return bytes;
}

}  // namespace shell::detail
