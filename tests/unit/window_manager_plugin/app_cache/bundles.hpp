/*
 * Helpers that turn a list of entries into a bundle, either as a file on disk or as a string in
 * memory.
 */
#pragma once
// Bundles (zip archives) for tests, written by the zip reader's test writer.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/fixtures/zip/zip_writer.hpp"

namespace app_cache_test {

using sirm::zip::fixtures::FixtureEntry;

// Deflates by default; method 0 stores the content as it is.
inline FixtureEntry entry(std::string name, std::string content, std::uint16_t method = 8) {
    FixtureEntry e;
    e.name = std::move(name);
    e.content = std::move(content);
    e.method = method;
    return e;
}

inline void write_bundle(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    // A stream does not create directories, so missing parents are made first. The temporary
    // stream closes at the end of its statement, before the function returns.
    std::filesystem::create_directories(path.parent_path());
    const auto bytes = sirm::zip::fixtures::write_archive(entries);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::string bundle_bytes(const std::vector<FixtureEntry>& entries) {
    const auto bytes = sirm::zip::fixtures::write_archive(entries);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace app_cache_test
