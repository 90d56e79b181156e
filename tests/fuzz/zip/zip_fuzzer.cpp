// libFuzzer target: any bytes as an archive; every entry checked, looked up by name and read.
#include "support/zip/archive.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = sirm::zip::Archive::from_bytes(sirm::zip::Bytes(data, data + size));
    if (!archive) return 0;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const auto found = archive->find(archive->entry(i).name);
        if (!found || archive->entry(*found).name != archive->entry(i).name) __builtin_trap();
        const bool checked = archive->check(i).has_value();
        auto bytes = archive->read_shared(i);
        // Reading goes further than checking, so it can only fail more often.
        if (bytes && !checked) __builtin_trap();
        if (bytes && bytes->size() != archive->entry(i).uncompressed_size) __builtin_trap();
    }
    return 0;
}
