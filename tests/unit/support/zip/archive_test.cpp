/*
 * Tests the zip reader on archives built by the fixture writer, whose entry fields can override
 * the recorded size, CRC, local header or payload and so plant a chosen defect. Most tests open
 * the bytes in memory and compare the ways into an entry: check() looks at it before any
 * decompression, read() returns its bytes, read_shared() may lend them, and deflate_stream() hands
 * on the compressed data. Further tests damage whole archives, open real files through the
 * ZipArchiveFile fixture, and read one archive from several threads.
 */
#include "support/zip/archive.hpp"

#include "tests/fixtures/zip/zip_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using sirm::zip::Archive;
using sirm::zip::Bytes;
using sirm::zip::ErrorKind;
using namespace sirm::zip::fixtures;

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// For entry lists that must open; tests of broken archives call from_bytes themselves. The archive
// has no file behind it, so file_range() finds nothing for one made here.
Archive open_bytes(const std::vector<FixtureEntry>& entries, const Layout& layout = {}) {
    auto archive = Archive::from_bytes(write_archive(entries, layout));
    EXPECT_TRUE(archive.has_value()) << archive.error().text();
    return std::move(*archive);
}

// The error of reading the archive's only entry, or nothing when the read succeeds.
std::optional<sirm::zip::Error> read_error(const FixtureEntry& entry) {
    auto archive = Archive::from_bytes(write_archive({entry}));
    if (!archive) return archive.error();
    auto bytes = archive->read(0);
    if (!bytes) return bytes.error();
    return std::nullopt;
}

TEST(ZipArchive, ReadsEveryMethodAndSize) {
    const std::string large = sample_text(300'000);
    struct Case { std::uint16_t method; std::string content; };
    // Each of the four methods runs on short, 300,000-byte and empty content. A compressed empty
    // entry still has a payload to decode: the table of bad entries below expects a zstd entry
    // with no payload at all to fail.
    const Case cases[] = {
        {0, "stored text"}, {8, "deflated text"}, {12, "bzip2 text"}, {93, "zstd text"},
        {0, large},         {8, large},           {12, large},        {93, large},
        {0, ""},            {8, ""},              {12, ""},           {93, ""},
    };
    std::vector<FixtureEntry> entries;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entries.push_back({.name = "file" + std::to_string(i), .content = cases[i].content, .method = cases[i].method});
    }
    const Archive archive = open_bytes(entries);
    ASSERT_EQ(archive.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(archive.entry(i).method, cases[i].method);
        EXPECT_TRUE(archive.check(i).has_value());
        auto bytes = archive.read(i);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
        EXPECT_EQ(text_of(*bytes), cases[i].content);
        auto shared = archive.read_shared(i);
        ASSERT_TRUE(shared.has_value()) << shared.error().text();
        // Only stored entries can be lent straight from the archive's memory; the others need a
        // buffer of their own. The question comes before to_bytes(), which is called on an rvalue
        // and may use the view up.
        EXPECT_EQ(shared->is_borrowed(), cases[i].method == 0);
        EXPECT_EQ(text_of(std::move(*shared).to_bytes()), cases[i].content);
    }
}

TEST(ZipArchive, FindsExactNamesOnly) {
    const Archive archive = open_bytes({
        {.name = "index.html", .content = "first"},
        {.name = "assets/app.js", .content = "js", .method = 8},
        {.name = "index.html", .content = "second"},
        {.name = "/rooted.txt", .content = "rooted"},
    });
    EXPECT_EQ(archive.find("index.html"), 0u);  // a repeated name finds its first entry
    EXPECT_EQ(archive.find("assets/app.js"), 1u);
    EXPECT_EQ(archive.find("/rooted.txt"), 3u);
    // Apart from the empty name these are near misses: another case, an added or dropped leading
    // slash, a trailing space, or the directory part of assets/app.js, which is no entry of its
    // own.
    for (const char* missing : {"", "Index.html", "/index.html", "assets", "assets/", "rooted.txt", "index.html "}) {
        EXPECT_FALSE(archive.find(missing).has_value()) << missing;
    }
}

TEST(ZipArchive, DecodesNamesAsUtf8OrCodePage437) {
    const Archive archive = open_bytes({
        {.name = "caf\x82 \x9c\xe1\xfb.txt"},                                // CP437: é £ ß √
        {.name = "caf\xc3\xa9.txt", .flags = kUtf8Name},                    // UTF-8 flag set
        {.name = "plain.txt"},
    });
    // Names come out as UTF-8 however they were stored: é is the single byte 0x82 in the first
    // entry and the pair 0xC3 0xA9 in the second, told apart by the flag. find() takes the decoded
    // form.
    EXPECT_EQ(archive.entry(0).name, "café £ß√.txt");
    EXPECT_EQ(archive.entry(1).name, "café.txt");
    EXPECT_EQ(archive.entry(2).name, "plain.txt");
    EXPECT_EQ(archive.find("café £ß√.txt"), 0u);

    // In order: a two-byte sequence cut short, an overlong slash, a surrogate, a code point past
    // U+10FFFF and a byte that UTF-8 never uses. Such a name stops the whole archive from opening,
    // not just its entry from being read.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
        auto broken = Archive::from_bytes(write_archive({{.name = bad, .flags = kUtf8Name}}));
        ASSERT_FALSE(broken.has_value());
        EXPECT_EQ(broken.error().kind(), ErrorKind::corrupt);
    }
}

TEST(ZipArchive, DirectoryEntriesReadAsEmpty) {
    const Archive archive = open_bytes({{.name = "assets/"}, {.name = "assets/a.txt", .content = "a"}});
    EXPECT_TRUE(archive.entry(0).is_directory());
    EXPECT_FALSE(archive.entry(1).is_directory());
    // Reading a directory succeeds with no bytes, so a caller that must tell it from an empty file
    // needs is_directory().
    auto bytes = archive.read(0);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->empty());
}

TEST(ZipArchive, ReadsZip64RecordsAndExtraFields) {
    // None of these entries is large enough to need zip64. The flags ask for its records anyway,
    // so they are read without a file over 4 GiB, next to a classic entry in the same archive. The
    // comment adds six bytes behind the end record, which therefore is not at a fixed distance
    // from the end of the file.
    const Archive archive = open_bytes(
        {
            {.name = "big.txt", .content = sample_text(5000), .method = 8, .zip64 = true},
            {.name = "small.txt", .content = "small", .zip64 = true},
            {.name = "classic.txt", .content = "classic", .method = 93},
        },
        {.zip64_end = true, .comment = "bundle"});
    ASSERT_EQ(archive.size(), 3u);
    EXPECT_EQ(archive.entry(0).uncompressed_size, 5000u);
    for (std::size_t i = 0; i < archive.size(); ++i) EXPECT_TRUE(archive.read(i).has_value()) << i;
    EXPECT_EQ(text_of(*archive.read(1)), "small");
}

TEST(ZipArchive, RefusesBadEntriesWithTheirKind) {
    const std::string text = sample_text(4000);
    const std::string deflated = compress(8, text);
    const std::string zstd = compress(93, text);
    const std::string bzip2 = compress(12, text);
    // fails_check marks what check() can already see: flags, method, the local header and unequal
    // sizes of a stored entry. The size cap and the CRC, even that of stored data, come out only
    // in read().
    struct Case {
        const char* what;
        FixtureEntry entry;
        ErrorKind kind;
        bool fails_check;  // refused on opening the entry, before any decompression
    };
    // The cap row declares (256 << 20) + 1 = 268435457 bytes, one over 256 MiB, for 4000 real
    // ones. The size rows miss the true 4000 by little (3999, 4001) or by much (1, 100, 5000), in
    // both directions, since output that ends early is as wrong as output that runs on. The
    // truncated rows cut the compressed data instead, which must count as decompression and not as
    // size_mismatch.
    const Case cases[] = {
        {"encrypted", {.name = "e", .content = "x", .flags = kEncrypted}, ErrorKind::encrypted, true},
        {"strong encryption", {.name = "e", .content = "x", .flags = 0x0040}, ErrorKind::encrypted, true},
        {"lzma method", {.name = "l", .content = "x", .method = 14}, ErrorKind::unsupported_method, true},
        {"implode method", {.name = "i", .content = "x", .method = 6}, ErrorKind::unsupported_method, true},
        {"declared over the cap", {.name = "big", .content = text, .method = 8, .declared_size = (256u << 20) + 1},
         ErrorKind::too_large, false},
        {"stored sizes differ", {.name = "s", .content = "abc", .declared_size = 2}, ErrorKind::size_mismatch, true},
        {"local name differs", {.name = "a.txt", .content = "a", .local_name = "b.txt"}, ErrorKind::corrupt, true},
        {"local method differs", {.name = "a", .content = "a", .local_method = 8}, ErrorKind::corrupt, true},
        {"stored crc", {.name = "c", .content = "abc", .crc = 1}, ErrorKind::crc_mismatch, false},
        {"deflate crc", {.name = "c", .content = text, .method = 8, .crc = 1}, ErrorKind::crc_mismatch, false},
        {"bzip2 crc", {.name = "c", .content = text, .method = 12, .crc = 1}, ErrorKind::crc_mismatch, false},
        {"zstd crc", {.name = "c", .content = text, .method = 93, .crc = 1}, ErrorKind::crc_mismatch, false},
        {"deflate larger than declared", {.name = "d", .content = text, .method = 8, .declared_size = 100},
         ErrorKind::size_mismatch, false},
        {"deflate smaller than declared", {.name = "d", .content = text, .method = 8, .declared_size = 5000},
         ErrorKind::size_mismatch, false},
        {"bzip2 larger than declared", {.name = "b", .content = text, .method = 12, .declared_size = 3999},
         ErrorKind::size_mismatch, false},
        {"zstd larger than declared", {.name = "z", .content = text, .method = 93, .declared_size = 1},
         ErrorKind::size_mismatch, false},
        {"zstd smaller than declared", {.name = "z", .content = text, .method = 93, .declared_size = 4001},
         ErrorKind::size_mismatch, false},
        {"deflate garbage", {.name = "g", .content = text, .method = 8, .payload = std::string(64, '\xff')},
         ErrorKind::decompression, false},
        {"deflate truncated", {.name = "t", .content = text, .method = 8, .payload = deflated.substr(0, 100)},
         ErrorKind::decompression, false},
        {"bzip2 garbage", {.name = "g", .content = text, .method = 12, .payload = "BZh9garbage"},
         ErrorKind::decompression, false},
        {"bzip2 truncated", {.name = "t", .content = text, .method = 12, .payload = bzip2.substr(0, 100)},
         ErrorKind::decompression, false},
        {"zstd garbage", {.name = "g", .content = text, .method = 93, .payload = "not zstd at all"},
         ErrorKind::decompression, false},
        {"zstd truncated", {.name = "t", .content = text, .method = 93, .payload = zstd.substr(0, zstd.size() - 5)},
         ErrorKind::decompression, false},
        {"empty zstd payload", {.name = "t", .method = 93, .payload = ""}, ErrorKind::decompression, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = Archive::from_bytes(write_archive({c.entry}));
        // A bad entry must not keep the archive from opening; the error belongs to the entry.
        ASSERT_TRUE(archive.has_value()) << archive.error().text();
        auto checked = archive->check(0);
        EXPECT_EQ(!checked.has_value(), c.fails_check);
        if (!checked) {
            EXPECT_EQ(checked.error().kind(), c.kind) << checked.error().text();
        }
        auto bytes = archive->read(0);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().kind(), c.kind) << bytes.error().text();
        EXPECT_NE(bytes.error().text().find('"' + c.entry.name + '"'), std::string::npos) << bytes.error().text();
        auto shared = archive->read_shared(0);
        ASSERT_FALSE(shared.has_value());
        EXPECT_EQ(shared.error().kind(), c.kind);
        // deflate_stream() refuses other methods as unsupported_method, so only the deflate rows
        // can expect their own kind from it.
        if (c.entry.method == 8) {
            auto passed_on = archive->deflate_stream(0);
            ASSERT_FALSE(passed_on.has_value());
            EXPECT_EQ(passed_on.error().kind(), c.kind) << passed_on.error().text();
        }
    }
}

TEST(ZipArchive, HandsOnDeflateDataAsItLiesOnlyWhenItChecksOut) {
    const std::string text = sample_text(100000);
    const std::string deflated = compress(8, text);
    Archive archive = open_bytes({{.name = "d", .content = text, .method = 8},
                                  {.name = "junk after", .content = text, .method = 8, .payload = deflated + "junk"},
                                  {.name = "s", .content = text},
                                  {.name = "z", .content = text, .method = 93}});
    for (int call = 0; call < 2; ++call) {  // the second one after the check was recorded
        auto data = archive.deflate_stream(0);
        ASSERT_TRUE(data.has_value()) << data.error().text();
        EXPECT_EQ(std::string(data->begin(), data->end()), deflated);
    }
    // Inflating ignores what follows the stream, but handed on whole it would reach the client.
    EXPECT_EQ(text_of(archive.read(1).value()), text);
    // An entry that read() accepts can thus still be refused here: the stream has to end where the
    // entry's data ends.
    auto junk = archive.deflate_stream(1);
    ASSERT_FALSE(junk.has_value());
    EXPECT_EQ(junk.error().kind(), ErrorKind::decompression);
    for (std::size_t other : {2u, 3u}) {
        auto refused = archive.deflate_stream(other);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind(), ErrorKind::unsupported_method);
    }
}

TEST(ZipArchive, BoundsTheZstandardWindow) {
    // A hand-made frame: magic, no content size, the window descriptor, then one raw last block holding "x".
    auto frame = [](unsigned char window_descriptor) {
        // The lengths are given because the literals hold zero bytes, at which a plain C string
        // would end. The block header 09 00 00 is little-endian 9: lowest bit set for the last
        // block, two type bits zero for raw, and 9 >> 3 = 1 byte of data. The descriptor's upper
        // five bits are an exponent added to 10, so 17 << 3 means a window of 2^27 bytes and 18 <<
        // 3 one of 2^28.
        return std::string("\x28\xb5\x2f\xfd\x00", 5) + static_cast<char>(window_descriptor) +
               std::string("\x09\x00\x00x", 4);
    };
    const Archive archive = open_bytes({
        {.name = "128MiB", .content = "x", .method = 93, .payload = frame(17 << 3)},  // 2^27: accepted
        {.name = "256MiB", .content = "x", .method = 93, .payload = frame(18 << 3)},  // 2^28: refused
    });
    auto accepted = archive.read(0);
    ASSERT_TRUE(accepted.has_value()) << accepted.error().text();
    EXPECT_EQ(text_of(*accepted), "x");
    // Both frames hold one byte, so the refusal rests on the announced window alone.
    auto refused = archive.read(1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::decompression) << refused.error().text();
}

TEST(ZipArchive, StopsABombAtItsDeclaredSize) {
    // 16 MiB of zeros compress to a few KiB; declared as 1 KiB the read must stop right after 1 KiB.
    const std::string zeros(16u << 20, '\0');
    // The real output of 16 MiB is far below the 256 MiB cap, so it is the declared size that has
    // to stop the read, hence size_mismatch and not too_large.
    for (const std::uint16_t method : {8, 93}) {
        const auto error = read_error(
            {.name = "bomb", .method = method, .declared_size = 1024, .payload = compress(method, zeros)});
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ErrorKind::size_mismatch) << error->text();
    }
}

TEST(ZipArchive, OtherEntriesStayReadableAfterAFailure) {
    const Archive archive = open_bytes({
        {.name = "bad", .content = "abc", .method = 8, .crc = 7},
        {.name = "good", .content = "fine", .method = 8},
    });
    EXPECT_FALSE(archive.read(0).has_value());
    auto good = archive.read(1);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(text_of(*good), "fine");
    // The second try must fail like the first: neither that failure nor the good read in between
    // may mark this entry as checked.
    EXPECT_FALSE(archive.read(0).has_value());
    EXPECT_EQ(archive.read(99).error().kind(), ErrorKind::not_found);
}

// One stored and one deflated entry, with no archive comment, so the end record is exactly the
// last 22 bytes. The tests that edit it count on that.
std::vector<std::uint8_t> small_archive() {
    return write_archive({{.name = "a.txt", .content = "alpha"}, {.name = "b.txt", .content = "beta", .method = 8}});
}

// Little-endian, as zip stores its numbers: 0x10000 becomes 00 00 01 00. Four bytes from at must
// exist, as nothing here grows the vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ZipArchive, RefusesBrokenArchivesWhenOpening) {
    const auto good = small_archive();
    const std::size_t end = good.size() - 22;
    auto with = [&](auto change) {
        auto bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case { const char* what; std::vector<std::uint8_t> bytes; ErrorKind kind; };
    // Offsets from end are fields of the end record: 4 the disk number, 8 and 10 the entry counts
    // for this disk and in all, 12 the directory's size, 16 its offset, 20 the comment length. The
    // archive has two entries. Setting both counts to 3 or 200 keeps them equal, so the directory
    // is found too short for them; setting only the first to 1 makes them differ, which reads as a
    // split archive. A comment length of 5 with no bytes behind it means no end record is
    // recognised, hence not_an_archive.
    const Case cases[] = {
        {"empty", {}, ErrorKind::not_an_archive},
        {"text", {'h', 'e', 'l', 'l', 'o'}, ErrorKind::not_an_archive},
        {"no end record", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(end)),
         ErrorKind::not_an_archive},
        {"comment longer than the file", with([&](auto& b) { b[end + 20] = 5; }), ErrorKind::not_an_archive},
        {"directory past the end", with([&](auto& b) { put32(b, end + 12, 0x10000); }), ErrorKind::corrupt},
        {"directory offset past the end", with([&](auto& b) { put32(b, end + 16, 0x7FFFFFF0); }),
         ErrorKind::corrupt},
        {"more entries than fit", with([&](auto& b) { b[end + 8] = b[end + 10] = 200; }), ErrorKind::corrupt},
        {"entry count says three", with([&](auto& b) { b[end + 8] = b[end + 10] = 3; }), ErrorKind::corrupt},
        {"second disk", with([&](auto& b) { b[end + 4] = 1; }), ErrorKind::multi_disk},
        {"entries on another disk", with([&](auto& b) { b[end + 8] = 1; }), ErrorKind::multi_disk},
    };
    for (const Case& c : cases) {
        auto archive = Archive::from_bytes(c.bytes);
        ASSERT_FALSE(archive.has_value()) << c.what;
        EXPECT_EQ(archive.error().kind(), c.kind) << c.what << ": " << archive.error().text();
    }
}

TEST(ZipArchive, TruncatedCentralDirectoryIsAnError) {
    // The end record claims a directory longer than the bytes before it.
    auto bytes = small_archive();
    const std::size_t end = bytes.size() - 22;
    const std::uint32_t directory_size = bytes[end + 12] | (bytes[end + 13] << 8);
    // Cuts out the second half of the directory and leaves the end record whole, so the file is
    // still known as an archive and the fault has to be found in the directory.
    bytes.erase(bytes.begin() + static_cast<long>(end - directory_size / 2), bytes.begin() + static_cast<long>(end));
    auto archive = Archive::from_bytes(bytes);
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error().kind(), ErrorKind::corrupt) << archive.error().text();
}

TEST(ZipArchive, EveryPrefixAndFlippedByteIsHandled) {
    // Whatever survives must either fail cleanly or read; nothing may crash (the sanitizer builds watch).
    const auto good = write_archive({
        {.name = "a.txt", .content = "alpha alpha alpha", .method = 8},
        {.name = "b.txt", .content = "beta beta", .method = 93, .zip64 = true},
        {.name = "c.txt", .content = "gamma", .method = 12},
    }, {.zip64_end = true});
    // Nothing is asserted and the results are dropped, since failing to open or to read is a fine
    // outcome. read() follows even a failed check(), so it meets the damaged entries too.
    auto exercise = [](std::vector<std::uint8_t> bytes) {
        auto archive = Archive::from_bytes(std::move(bytes));
        if (!archive) return;
        for (std::size_t i = 0; i < archive->size(); ++i) {
            (void)archive->check(i);
            (void)archive->read(i);
        }
    };
    for (std::size_t length = 0; length < good.size(); ++length) {
        exercise(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(length)));
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Zero, all bits set, and all but the top bit push sizes, offsets and counts towards their
        // extremes. Where the byte already has the value the archive is simply intact.
        for (const std::uint8_t value : {0x00, 0xFF, 0x7F}) {
            auto bytes = good;
            bytes[at] = value;
            exercise(std::move(bytes));
        }
    }
}

// Gives each test a file of its own. mkstemp creates it under an unused name, so tests running at
// once do not collide; only the name is kept, and write() fills the file later.
class ZipArchiveFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp puts the chosen name in place of the X's, so this must be a writable array, not
        // a pointer to a literal.
        char name[] = "/tmp/sirm-zip-test-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    void write(const std::vector<std::uint8_t>& bytes) {
        // trunc replaces what was there, so write({}) leaves an empty file. The stream closes on
        // return, before a test opens the path.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string path_;
};

TEST_F(ZipArchiveFile, OpensAMappedFileWhoseViewsOutliveAMove) {
    write(small_archive());
    auto opened = Archive::open(path_);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto view = opened->read_shared(*opened->find("a.txt"));
    ASSERT_TRUE(view.has_value());
    // The move below proves something only for a view into the archive's own memory, which a.txt
    // gives as a stored entry; a separate copy would survive in any case.
    ASSERT_TRUE(view->is_borrowed());
    const Archive moved = std::move(*opened);
    EXPECT_EQ(std::string(view->bytes().begin(), view->bytes().end()), "alpha");
    EXPECT_EQ(text_of(*moved.read(*moved.find("b.txt"))), "beta");
}

// The descriptor stays open with the archive, also after its file is deleted, and the range names the view's
// own bytes in it.
TEST_F(ZipArchiveFile, NamesWhereItsViewsLieInItsFile) {
    const std::string text = sample_text(50000);
    write(write_archive({{.name = "s", .content = "stored"}, {.name = "d", .content = text, .method = 8}}));
    auto opened = Archive::open(path_);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    // Removing the name leaves the data reachable through the open descriptor, so the ranges are
    // read from a file that no longer has a path.
    std::remove(path_.c_str());
    const Archive archive = std::move(*opened);
    const auto deflated = archive.deflate_stream(1);
    ASSERT_TRUE(deflated.has_value());
    const auto stored = archive.read_shared(0);
    ASSERT_TRUE(stored.has_value());
    for (const auto view : {*deflated, stored->bytes()}) {
        const auto range = archive.file_range(view);
        ASSERT_TRUE(range.has_value());
        std::string in_file(view.size(), '\0');
        ASSERT_EQ(pread(range->descriptor, in_file.data(), in_file.size(), static_cast<off_t>(range->offset)),
                  static_cast<ssize_t>(view.size()));
        EXPECT_EQ(in_file, std::string(view.begin(), view.end()));
    }
    // Bytes from outside the archive have no range, and an archive opened from memory has no file
    // to name, even for its own views.
    const std::vector<std::uint8_t> elsewhere(16);
    EXPECT_FALSE(archive.file_range(elsewhere).has_value());
    const Archive in_memory = open_bytes({{.name = "d", .content = text, .method = 8}});
    EXPECT_FALSE(in_memory.file_range(in_memory.deflate_stream(0).value()).has_value());
}

TEST_F(ZipArchiveFile, ReportsMissingAndEmptyFiles) {
    auto missing = Archive::open(path_ + ".absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::io);
    EXPECT_NE(missing.error().text().find(path_ + ".absent"), std::string::npos);
    EXPECT_NE(missing.error().text().find("No such file"), std::string::npos);

    auto directory = Archive::open("/tmp");
    ASSERT_FALSE(directory.has_value());
    EXPECT_EQ(directory.error().kind(), ErrorKind::io);

    // mmap refuses a length of zero, so an empty file cannot simply be mapped; it must still be
    // reported as not_an_archive and not as io.
    write({});
    auto empty = Archive::open(path_);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind(), ErrorKind::not_an_archive);
}

TEST(ZipArchive, ConcurrentReadsOfOneArchiveAgree) {
    std::vector<FixtureEntry> entries;
    const std::uint16_t methods[] = {0, 8, 12, 93};
    for (int i = 0; i < 16; ++i) {
        entries.push_back({.name = "f" + std::to_string(i), .content = sample_text(2000 + 97 * i),
                           .method = methods[i % 4]});
    }
    // No entry has been read when the threads start, so first reads of the same entry can overlap,
    // and the callers take no lock.
    const Archive archive = open_bytes(entries);
    std::vector<std::thread> threads;
    // One slot per thread: no two threads write the same element, and the counts are read after
    // the joins, so no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    // Each thread starts at another entry, thread 3 at f3 for one, and wraps
                    // round, so threads tend to be in different methods at the same time.
                    const std::size_t index = (i + static_cast<std::size_t>(t)) % entries.size();
                    auto shared = archive.read_shared(index);
                    if (!shared || std::string(shared->bytes().begin(), shared->bytes().end()) !=
                                       entries[index].content) {
                        ++failures[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
