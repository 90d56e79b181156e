// Bundles built to exhaust memory or time: entries that claim or really hold far more than the reader takes,
// many central directory records over one entry, and very many entries. Mounting and serving stay bounded,
// and each answer is an error or the server's own fallback, never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "tests/unit/window_manager_plugin/app_cache/bundles.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace fs = std::filesystem;
using app_cache_test::entry;
using sirm::zip::fixtures::FixtureEntry;
using sirm::zip::fixtures::Layout;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// `size` zero bytes as a raw deflate stream, made piecewise: the stream is about a thousandth of that.
std::string deflated_zeros(std::size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    static const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t left = size;;) {
        const std::size_t piece = std::min(left, zeros.size());
        left -= piece;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH && status == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;  // the fixtures run on little-endian machines only
}

void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The archive of `entries` with its central directory record at `index` repeated `copies` times, all of
// them naming the same local header and data.
std::vector<std::uint8_t> with_repeated_record(const std::vector<FixtureEntry>& entries, std::size_t copies) {
    auto bytes = sirm::zip::fixtures::write_archive(entries);
    const std::size_t end = bytes.size() - 22;
    const std::size_t directory_at = u32_at(bytes, end + 16);
    const std::size_t record_size = u32_at(bytes, end + 12);  // one entry: the directory is its record
    const std::vector<std::uint8_t> record(
        bytes.begin() + static_cast<std::ptrdiff_t>(directory_at),
        bytes.begin() + static_cast<std::ptrdiff_t>(directory_at + record_size));
    std::vector<std::uint8_t> end_record(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    bytes.resize(directory_at);
    for (std::size_t i = 0; i < copies; ++i) bytes.insert(bytes.end(), record.begin(), record.end());
    put(end_record, 8, copies, 2);
    put(end_record, 10, copies, 2);
    put(end_record, 12, copies * record_size, 4);
    bytes.insert(bytes.end(), end_record.begin(), end_record.end());
    return bytes;
}

class BundleFaults : public ::testing::Test {
  protected:
    void write(const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    sirm::Result<std::vector<std::string>, MountFailure> mount(const std::vector<FixtureEntry>& entries,
                                           const Layout& layout = {}) {
        write(sirm::zip::fixtures::write_archive(entries, layout));
        return mount_archive(archives_.archives, {"app", "1", path_});
    }
    std::string answer(const std::string& target, unsigned* status = nullptr) {
        const Response response = handle_request(target, archives_);
        if (status) *status = response.status;
        return std::string(response.body_text());
    }

    app_cache_test::TempDir dir_;
    const fs::path path_ = dir_ / "app/1.zip";
    MountedArchives archives_;
};

TEST_F(BundleFaults, EntriesThatWouldInflatePastTheirBoundsAreRefusedWhenRead) {
    FixtureEntry declared_huge = entry("declared-huge.bin", "tiny");
    declared_huge.declared_size = 300ull << 20;  // over the reader's cap of 256 MiB
    FixtureEntry declared_zip64 = entry("declared-zip64.bin", "tiny");
    declared_zip64.declared_size = 1ull << 40;
    declared_zip64.zip64 = true;
    // A kilobyte by its headers, 64 MiB by its stream: decoding stops at the declared size.
    FixtureEntry expanding = entry("expanding.bin", std::string(1024, '\0'));
    expanding.payload = deflated_zeros(64 << 20);
    ASSERT_TRUE(mount({entry("index.html", "home"), declared_huge, declared_zip64, expanding}).has_value());

    for (const char* name : {"declared-huge.bin", "declared-zip64.bin", "expanding.bin"}) {
        SCOPED_TRACE(name);
        const auto file = get_app_file(archives_.archives, "app", name);
        ASSERT_FALSE(file.has_value());
        EXPECT_THAT(file.error().display(), StartsWith("Protocol handler error: Failed to read file: "));
        // The server answers with its fallback page, not with the entry.
        unsigned status = 0;
        EXPECT_EQ(answer(std::string("/app/") + name, &status), "home");
        EXPECT_EQ(status, 200u);
    }
    EXPECT_THAT(get_app_file(archives_.archives, "app", "declared-huge.bin").error().display(),
                HasSubstr("more than the limit"));
}

TEST_F(BundleFaults, OnlyDecompressedFilesCountAsHeldByTheirAnswer) {
    // The server limits what answers hold together; a stored file is a view into the bundle's mapping.
    ASSERT_TRUE(
        mount({entry("stored.js", std::string(1000, 's'), 0), entry("deflated.js", std::string(1000, 'd'))})
            .has_value());
    EXPECT_EQ(handle_request("/app/stored.js", archives_).held_bytes, 0u);
    EXPECT_EQ(handle_request("/app/deflated.js", archives_).held_bytes, 1000u);
}

TEST_F(BundleFaults, WithoutAFallbackPageABombIsA404) {
    FixtureEntry expanding = entry("expanding.bin", "x");
    expanding.payload = deflated_zeros(16 << 20);
    ASSERT_TRUE(mount({expanding}).has_value());
    unsigned status = 0;
    EXPECT_THAT(answer("/app/expanding.bin", &status), StartsWith("File not found: "));
    EXPECT_EQ(status, 404u);
}

TEST_F(BundleFaults, ManyRecordsOverOneEntryCountAsOneName) {
    write(with_repeated_record({entry("index.html", "home")}, 60000));
    ASSERT_TRUE(mount_archive(archives_.archives, {"app", "1", path_}).has_value());
    EXPECT_EQ(archives_.archives.at("app")->entry_names.size(), 1u);
    EXPECT_EQ(answer("/app/index.html"), "home");
}

TEST_F(BundleFaults, RecordsThatDisagreeWithTheirLocalHeaderAreNeverServed) {
    // Two names over one local header: a reader trusting either could be shown the other's data. The bundle
    // mounts, but that entry is refused at every read.
    FixtureEntry renamed = entry("index.html", "home");
    renamed.local_name = "other.html";
    const auto mounted = mount({renamed});
    ASSERT_TRUE(mounted.has_value());
    EXPECT_EQ(mounted->size(), 1u);
    unsigned status = 0;
    EXPECT_THAT(answer("/app/index.html", &status),
                StartsWith("File not found: Protocol handler error: Failed to read file: "));
    EXPECT_EQ(status, 404u);
    EXPECT_THAT(answer("/app/other.html", &status), StartsWith("File not found: "));
    EXPECT_EQ(status, 404u);
}

TEST_F(BundleFaults, ManyEntriesMountAndServe) {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 70000; ++i)
        entries.push_back(entry("f/" + std::to_string(i) + ".txt", std::to_string(i), 0));
    ASSERT_TRUE(mount(entries, {.zip64_end = true}).has_value());
    EXPECT_EQ(archives_.archives.at("app")->entry_names.size(), 70000u);
    EXPECT_EQ(answer("/app/f/69999.txt"), "69999");
}

TEST_F(BundleFaults, AnEntryCountBeyondTheDirectoryIsRefusedBeforeAnythingIsReserved) {
    auto bytes = sirm::zip::fixtures::write_archive({entry("index.html", "home")}, {.zip64_end = true});
    const std::size_t record = bytes.size() - 22 - 20 - 56;  // end record, locator, ZIP64 end record
    ASSERT_EQ(u32_at(bytes, record), 0x06064b50u);
    put(bytes, record + 24, 0xFFFFFFFFFFFFull, 8);
    put(bytes, record + 32, 0xFFFFFFFFFFFFull, 8);
    write(bytes);
    const auto mounted = mount_archive(archives_.archives, {"app", "1", path_});
    ASSERT_FALSE(mounted.has_value());
    EXPECT_THAT(mounted.error().error.display(),
                StartsWith("Failed to mount cache: Failed to read zip archive: "));
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
