/*
 * Checks how a bundle cache on disk is turned into an index and how cleanup changes both. The
 * tests lay out files in a temporary folder, scan it into a CacheManager and compare the index,
 * the returned errors or the files left. The index is built at scan time, so files have to be
 * written before scan() is called, and a file changed afterwards is out of step with the index
 * until a cleanup runs. File names are split at the last dot, which decides what counts as a
 * bundle and what its version is.
 */
#include "window_manager_plugin/app_cache/cache_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "temp_dir.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace fs = std::filesystem;
using app_cache_test::TempDir;
using app_cache_test::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The index as app -> sorted versions, so tests do not depend on the folder's listing order.
std::map<std::string, std::vector<std::string>> versions_of(const CacheManager& manager) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [app, list] : manager.index()) {
        // Creates the key even for an empty list, so an application left in the index without
        // versions shows up as an extra entry and fails the comparison.
        auto& versions = out[app];
        for (const auto& entry : list) {
            EXPECT_EQ(entry.app, app);
            versions.push_back(entry.version);
        }
        std::ranges::sort(versions);
    }
    return out;
}

// Unwraps a scan that is expected to succeed. The streamed error text is evaluated in the failing
// branch of the macro, so error() is not called on a result that holds a value.
std::shared_ptr<CacheManager> scan(const fs::path& root) {
    auto manager = CacheManager::scan_cache_dir(root);
    EXPECT_TRUE(manager.has_value()) << manager.error().display();
    return *manager;
}

TEST(CacheScan, IndexesZipFilesOfEachApplicationFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::map<std::string, std::vector<std::string>> expected;
    };
    // The extension must be exactly "zip" in lower case, and the stem before the last dot becomes
    // the version: "1.4.2.zip" gives "1.4.2" and "..zip" gives ".". A folder without a bundle gets
    // no key, so those cases expect an empty map.
    const std::vector<Case> cases = {
        {"empty root", {}, {}},
        {"only partial downloads", {"a/1.0.tmp", "a/2.tmp"}, {}},
        {"upper-case extension", {"a/1.0.ZIP"}, {}},
        {"bundles beside other files", {"a/1.0.zip", "a/1.1.zip", "a/readme.txt"}, {{"a", {"1.0", "1.1"}}}},
        {"two dots", {"a/..zip"}, {{"a", {"."}}}},
        {"leading dot only is no extension", {"a/.zip"}, {}},
        {"version with dots", {"menu/1.4.2.zip"}, {{"menu", {"1.4.2"}}}},
        {"file in the root", {"loose.zip", "b/5.zip"}, {{"b", {"5"}}}},
        {"nested folders are not looked into", {"a/sub/1.zip"}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path root = dir / "appCache";
        // The empty-root case writes no files, so the root is created here; otherwise it would
        // test a missing root instead.
        fs::create_directories(root);
        for (const auto& f : c.files) write_file(root / f, "x");
        const auto manager = scan(root);
        EXPECT_EQ(versions_of(*manager), c.expected) << c.name;
    }
}

TEST(CacheScan, BundlePathComesFromTheListing) {
    TempDir dir;
    write_file(dir / "a/1.0.zip", "x");
    fs::create_directories(dir / "a/2.0.zip");  // a folder named like a bundle counts as one
    const auto manager = scan(dir.path());
    const auto found = manager->get_cached_version("a", "1.0");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (CachedVersion{"a", "1.0", dir / "a/1.0.zip"}));
    EXPECT_TRUE(manager->has_cached_version("a", "2.0"));
}

TEST(CacheScan, MissingRootIsAnEmptyIndex) {
    TempDir dir;
    const auto manager = scan(dir / "nothing-here");
    EXPECT_THAT(manager->index(), IsEmpty());
    const auto missing = manager->get_cached_version("a", "1");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display(), "Version not found: a/1");
    // Scanning must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / "nothing-here"));
}

TEST(CacheScan, FailsOnAFolderNameThatIsNotUtf8) {
    TempDir dir;
    // The byte 0xFF cannot occur in UTF-8. One such folder name fails the whole scan instead of
    // being skipped, even though the file inside is named like a normal bundle.
    write_file(dir / "bad\xff" / "1.zip", "x");
    const auto manager = CacheManager::scan_cache_dir(dir.path());
    ASSERT_FALSE(manager.has_value());
    EXPECT_EQ(manager.error().kind(), AppCacheError::Kind::Io);
    EXPECT_EQ(manager.error().display(), "Invalid app directory name");
}

TEST(CacheScan, FailsWhenTheRootCannotBeListed) {
    TempDir dir;
    // The root exists but is a regular file, so this is an I/O error and not the empty index that
    // a missing root gives.
    write_file(dir / "appCache", "a file, not a folder");
    const auto manager = CacheManager::scan_cache_dir(dir / "appCache");
    ASSERT_FALSE(manager.has_value());
    EXPECT_EQ(manager.error().kind(), AppCacheError::Kind::Io);
}

TEST(CacheIndex, AddingTheSameVersionTwiceKeepsOne) {
    TempDir dir;
    const auto manager = scan(dir.path());
    ASSERT_TRUE(manager->add_cached_version({"a", "1", dir / "a/1.zip"}).has_value());
    // The second add reports success but changes nothing: application and version identify an
    // entry, and the path of the first add stays. None of these files exist, as adding works on
    // the index alone.
    ASSERT_TRUE(manager->add_cached_version({"a", "1", dir / "elsewhere.zip"}).has_value());
    ASSERT_TRUE(manager->add_cached_version({"a", "2", dir / "a/2.zip"}).has_value());
    EXPECT_EQ(manager->index().at("a"), (std::vector<CachedVersion>{{"a", "1", dir / "a/1.zip"},
                                                                      {"a", "2", dir / "a/2.zip"}}));
}

TEST(CacheCleanup, DeletesEverythingButTheCurrentVersions) {
    struct Case {
        const char* name;
        VersionsMap current;
        std::map<std::string, std::vector<std::string>> kept;
        std::vector<std::string> files_left;
    };
    // All cases start from the same six files. With a at "2", b is absent from the map, so b/5.zip
    // is deleted along with a/1.zip and a/3.zip. With a at "9", which is not cached, all three
    // bundles of a go and its key leaves the index. Files that are not bundles survive in each
    // case.
    const std::vector<Case> cases = {
        {"one current version", {{"a", "2"}}, {{"a", {"2"}}}, {"a/2.zip", "a/0.tmp", "a/notes.txt"}},
        {"empty current map", {}, {}, {"a/0.tmp", "a/notes.txt"}},
        {"current version not cached", {{"a", "9"}, {"b", "5"}}, {{"b", {"5"}}},
         {"b/5.zip", "a/0.tmp", "a/notes.txt"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const char* f : {"a/1.zip", "a/2.zip", "a/3.zip", "b/5.zip", "a/0.tmp", "a/notes.txt"}) {
            write_file(dir / f, "x");
        }
        const auto manager = scan(dir.path());
        manager->cleanup_old_versions(c.current);
        EXPECT_EQ(versions_of(*manager), c.kept) << c.name;
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (e.is_regular_file()) left.push_back(fs::relative(e.path(), dir.path()).string());
        }
        // Directory iteration has no fixed order, so both lists are sorted before they are
        // compared.
        std::ranges::sort(left);
        auto expected = c.files_left;
        std::ranges::sort(expected);
        EXPECT_EQ(left, expected) << c.name;
        EXPECT_TRUE(fs::is_directory(dir / "b")) << c.name;  // folders stay, even when emptied
    }
}

TEST(CacheCleanup, AnEntryWhoseFileIsGoneIsDropped) {
    TempDir dir;
    write_file(dir / "a/1.zip", "x");
    const auto manager = scan(dir.path());
    // The file disappears after the scan, so the index still lists it. Cleanup must treat the
    // missing file as deleted; keeping the entry would leave a version that cannot be opened.
    fs::remove(dir / "a/1.zip");
    manager->cleanup_old_versions({});
    EXPECT_THAT(manager->index(), IsEmpty());
}

TEST(CacheTempFiles, RemovesPartialDownloadsInApplicationFoldersOnly) {
    TempDir dir;
    // The first two names are partial downloads directly inside an application folder and must go.
    // The others each miss one condition: the extension, the depth (too high or too low) or the
    // lower-case spelling.
    for (const char* f : {"a/1.0.tmp", "b/2.tmp", "a/1.0.zip", "root.tmp", "a/deeper/3.tmp", "a/4.TMP"}) {
        write_file(dir / f, "x");
    }
    const auto manager = scan(dir.path());
    ASSERT_TRUE(manager->remove_temp_files().has_value());
    EXPECT_FALSE(fs::exists(dir / "a/1.0.tmp"));
    EXPECT_FALSE(fs::exists(dir / "b/2.tmp"));
    for (const char* kept : {"a/1.0.zip", "root.tmp", "a/deeper/3.tmp", "a/4.TMP"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
}

TEST(CacheTempFiles, MissingRootSucceeds) {
    TempDir dir;
    const auto manager = scan(dir / "none");
    EXPECT_TRUE(manager->remove_temp_files().has_value());
}

TEST(FileNames, SplitAtTheLastDot) {
    struct Case {
        std::string_view name, stem;
        std::optional<std::string_view> extension;
    };
    // A missing extension and an empty one are different results: "plain" gives nullopt, while
    // "v." gives an empty string. A dot at the very start does not split, so ".zip" is all stem.
    for (const Case& c : {Case{"1.4.2.zip", "1.4.2", "zip"}, Case{".zip", ".zip", std::nullopt},
                          Case{"..zip", ".", "zip"}, Case{"plain", "plain", std::nullopt},
                          Case{"v.", "v", ""}}) {
        const auto parts = split_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
