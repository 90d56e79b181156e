/*
 * Exercises mounting zip bundles into an ArchiveMap and reading single files back out of them. A
 * test writes bundles into its own TempDir, mounts them with mount_archive under an application
 * name and a version, and asks get_app_file for entries by name. Failures come at two levels: a
 * bundle that cannot be opened or parsed fails the mount, while an entry that cannot be read fails
 * its own lookup and leaves the rest usable. Mounting an application again replaces its earlier
 * bundle.
 */
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bundles.hpp"
#include "temp_dir.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::entry;
using app_cache_test::TempDir;
using app_cache_test::write_bundle;
using ::testing::StartsWith;

// Copies the answer's bytes into a string by length, so they need no terminator. On an error it
// records a failure and returns an empty string, which keeps the test running; an expected ""
// therefore still fails if the read went wrong. The error is read just when the check fails,
// because the streamed part is evaluated only then.
std::string text_of(const CacheResult<AppFile>& file) {
    EXPECT_TRUE(file.has_value()) << file.error().display();
    return file ? std::string(file->bytes.data(), file->bytes.size()) : std::string();
}

TEST(Mounting, ServesEntriesOfEveryMethod) {
    TempDir dir;
    const std::string text = sirm::zip::fixtures::sample_text(5000);
    // The numbers are zip compression methods: the same text goes in stored, deflated,
    // bzip2-packed and Zstandard-packed, and must come back identical from each.
    write_bundle(dir / "a/1.zip", {entry("stored.txt", text, 0), entry("deflate.txt", text, 8),
                                   entry("bzip2.txt", text, 12), entry("zstd.txt", text, 93),
                                   entry("assets/", "", 0), entry("/rooted.js", "r", 0)});
    ArchiveMap archives;
    ASSERT_TRUE(mount_archive(archives, {"a", "1", dir / "a/1.zip"}).has_value());
    // Slashes at the front of the requested name are dropped before the lookup, however many there
    // are.
    for (const char* name : {"stored.txt", "deflate.txt", "bzip2.txt", "zstd.txt", "/zstd.txt", "///zstd.txt"}) {
        EXPECT_EQ(text_of(get_app_file(archives, "a", name)), text) << name;
    }
    // A folder entry reads successfully as an empty file; it is not an error.
    EXPECT_EQ(text_of(get_app_file(archives, "a", "assets/")), "");
    EXPECT_EQ(archives.at("a")->entry_names.count("rooted.js"), 1u);
    // The archive itself names that entry with its "/", so it is found in the index but not by name.
    EXPECT_EQ(get_app_file(archives, "a", "rooted.js").error().display(),
              "Protocol handler error: File not found in archive: rooted.js");
}

TEST(Mounting, LookupErrorsCarryThePathAsGiven) {
    TempDir dir;
    write_bundle(dir / "a/1.zip", {entry("index.html", "<p>")});
    ArchiveMap archives;
    ASSERT_TRUE(mount_archive(archives, {"a", "1", dir / "a/1.zip"}).has_value());
    // The lookup ignores the leading slash, but the message repeats the path with it, as the
    // caller wrote it.
    EXPECT_EQ(get_app_file(archives, "a", "/missing.css").error().display(),
              "Protocol handler error: File not found: /missing.css");
    // Application names and entry names are both case-sensitive. An unknown application has an
    // error of its own, distinct from a missing file.
    EXPECT_EQ(get_app_file(archives, "A", "index.html").error().display(), "App not found: A");
    EXPECT_EQ(get_app_file(archives, "a", "INDEX.HTML").error().kind(), AppCacheError::Kind::ProtocolError);
}

TEST(Mounting, ACorruptEntryFailsItsReadOnly) {
    TempDir dir;
    auto bad = entry("bad.js", "payload", 8);
    // The checksum no longer fits the payload. Mounting does not notice, since the mismatch shows
    // up when the entry is unpacked.
    bad.crc = 0x12345678;
    write_bundle(dir / "a/1.zip", {bad, entry("good.js", "fine")});
    ArchiveMap archives;
    ASSERT_TRUE(mount_archive(archives, {"a", "1", dir / "a/1.zip"}).has_value());
    EXPECT_THAT(get_app_file(archives, "a", "bad.js").error().display(),
                StartsWith("Protocol handler error: Failed to read file: "));
    EXPECT_EQ(text_of(get_app_file(archives, "a", "good.js")), "fine");
}

TEST(Mounting, EntriesThatCannotBeReadKeepTheBundleMountedAndFailOnlyTheirOwnReads) {
    struct Case {
        const char* name;
        sirm::zip::fixtures::FixtureEntry unreadable;
    };
    // The data is written as stored and just the method field is changed afterwards, so the entry
    // claims a compression (14, LZMA) that the reader does not support.
    auto lzma = entry("x.js", "x", 0);
    lzma.method = 14;
    auto encrypted = entry("x.js", "x", 0);
    encrypted.flags = sirm::zip::fixtures::kEncrypted;
    auto renamed = entry("x.js", "x");
    renamed.local_name = "other.js";  // a local header that names another file
    const std::vector<Case> cases = {{"unsupported method", lzma}, {"encrypted entry", encrypted}, {"bad local header", renamed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and map for each case keep a mount from one round from answering in the
        // next.
        TempDir dir;
        write_bundle(dir / "a/1.zip", {entry("ok.js", "y"), c.unreadable});
        ArchiveMap archives;
        const auto mounted = mount_archive(archives, {"a", "1", dir / "a/1.zip"});
        ASSERT_TRUE(mounted.has_value()) << mounted.error().error.display();
        EXPECT_EQ(mounted->size(), 1u);
        EXPECT_EQ(text_of(get_app_file(archives, "a", "ok.js")), "y");
        const auto read = get_app_file(archives, "a", "x.js");
        ASSERT_FALSE(read.has_value());
        EXPECT_THAT(read.error().display(), StartsWith("Protocol handler error: Failed to read file: "));
        // A failed read does not unmount anything: version 1 is still the one in place.
        EXPECT_EQ(archives.at("a")->cached_version.version, "1");
    }
}

TEST(Mounting, AFailedRemountLeavesTheApplicationUnmounted) {
    TempDir dir;
    write_bundle(dir / "a/1.zip", {entry("index.html", "one")});
    app_cache_test::write_file(dir / "a/2.zip", "not a zip at all");
    ArchiveMap archives;
    ASSERT_TRUE(mount_archive(archives, {"a", "1", dir / "a/1.zip"}).has_value());

    // Version 1 is gone even though version 2 never mounted, so a failed mount does not fall back
    // to the earlier bundle. A caller that wants the old version back has to mount it again.
    const auto corrupt = mount_archive(archives, {"a", "2", dir / "a/2.zip"});
    ASSERT_FALSE(corrupt.has_value());
    EXPECT_THAT(corrupt.error().error.display(), StartsWith("Failed to mount cache: Failed to read zip archive: "));
    EXPECT_TRUE(corrupt.error().bundle_corrupt);
    EXPECT_EQ(get_app_file(archives, "a", "index.html").error().display(), "App not found: a");

    // bundle_corrupt separates a file that was opened but is no zip archive from one that could
    // not be opened at all.
    const auto missing = mount_archive(archives, {"a", "3", dir / "a/3.zip"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_THAT(missing.error().error.display(), StartsWith("Failed to mount cache: Failed to open archive: "));
    EXPECT_FALSE(missing.error().bundle_corrupt) << "a missing file is not a corrupt one";
}

TEST(Mounting, AnswerKeepsItsBundleAliveAcrossARemount) {
    TempDir dir;
    write_bundle(dir / "a/1.zip", {entry("app.js", "first", 0)});
    write_bundle(dir / "a/2.zip", {entry("app.js", "second", 0)});
    ArchiveMap archives;
    ASSERT_TRUE(mount_archive(archives, {"a", "1", dir / "a/1.zip"}).has_value());
    // The answer shares ownership of what its bytes need. It is read after its bundle has been
    // both replaced and unmounted, and must still give the first version's text. The entry is
    // stored uncompressed, the case where an answer could point into the bundle itself.
    const auto held = get_app_file(archives, "a", "app.js");
    ASSERT_TRUE(mount_archive(archives, {"a", "2", dir / "a/2.zip"}).has_value());
    unmount_archive(archives, "a");
    // Unmounting a name that was never mounted does nothing.
    unmount_archive(archives, "never-mounted");
    EXPECT_EQ(text_of(held), "first");
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
