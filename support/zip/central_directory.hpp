#pragma once
// Reads the end records and the central directory of a whole archive in memory.
#include "support/result/result.hpp"
#include "support/zip/entry.hpp"
#include "support/zip/error.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace sirm::zip::detail {

// Where an entry's name bytes lie in the file, to compare them with its local header.
struct StoredName {
    std::uint64_t offset = 0;
    std::uint16_t length = 0;
};

struct CentralDirectory {
    std::vector<Entry> entries;
    std::vector<StoredName> stored_names;  // parallel to entries
    // Local headers and entry data lie before this offset.
    std::uint64_t offset = 0;
};

[[nodiscard]] Result<CentralDirectory, Error> read_central_directory(std::span<const std::uint8_t> file);

}  // namespace sirm::zip::detail
