/*
 * Checks how file contents read from mounted bundles are shared and counted against a memory
 * limit. Inflated bytes belong jointly to the answers that use them and to a keep that holds them
 * for later reads, and their share is returned when the last holder lets go. A read that does not
 * fit first gives up kept files and then reports MemoryFull, which the request handler turns into
 * a 503 answer.
 */
#include "window_manager_plugin/app_cache/file_memory.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "bundles.hpp"
#include "temp_dir.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::entry;
using app_cache_test::TempDir;
using app_cache_test::write_bundle;

// Large enough to set limits by: with a limit of one and a half files, 614400 bytes, one file of
// 409600 fits and two, 819200, do not.
constexpr std::size_t kFile = 400 * 1024;

std::string text_of(const AppFile& file) { return {file.bytes.data(), file.bytes.size()}; }

class FileMemoryTest : public ::testing::Test {
protected:
    // Mounting a second version replaces the "app" entry, but the returned shared pointer keeps
    // the earlier archive alive, so a test can read from both.
    std::shared_ptr<const AppArchive> mount(const std::string& version, std::vector<app_cache_test::FixtureEntry> entries) {
        write_bundle(dir_ / ("app/" + version + ".zip"), entries);
        EXPECT_TRUE(mount_archive(archives_.archives, {"app", version, dir_ / ("app/" + version + ".zip")}).has_value());
        return archives_.archives.at("app");
    }
    TempDir dir_;
    MountedArchives archives_;
};

TEST_F(FileMemoryTest, KeptFilesAreSharedCountAgainstTheLimitAndMakeWayWhenFree) {
    const auto mounted = mount("1", {entry("a.js", std::string(kFile, 'a')), entry("b.js", std::string(kFile, 'b'))});
    FileMemory memory(kFile + kFile / 2, 64 << 20);

    auto read_a = memory.read(mounted, "a.js");
    ASSERT_TRUE(read_a.has_value());
    // Held in an optional so the test can end this answer's hold on the bytes with reset() at a
    // chosen point.
    std::optional<AppFile> first = std::move(*read_a);
    EXPECT_EQ(text_of(*first), std::string(kFile, 'a'));
    auto read_again = memory.read(mounted, "/a.js");
    ASSERT_TRUE(read_again.has_value());
    std::optional<AppFile> second = std::move(*read_again);
    EXPECT_EQ(second->bytes.data(), first->bytes.data()) << "the kept copy, not a second one";
    // Two answers and the keep share one copy, so it counts once. The leading slash in the second
    // read makes no difference to which file is found.
    EXPECT_EQ(memory.held(), kFile);
    EXPECT_EQ(memory.kept(), kFile);

    // a.js is still being written, so letting the keep go frees nothing: b.js does not fit beside it.
    const auto refused = memory.read(mounted, "b.js");
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(std::holds_alternative<MemoryFull>(refused.error()));
    EXPECT_EQ(std::get<MemoryFull>(refused.error()).wanted, kFile);
    EXPECT_EQ(memory.kept(), 0u);

    first.reset();
    second.reset();
    EXPECT_EQ(memory.held(), 0u) << "the last answer gave the share back";
    const auto b = memory.read(mounted, "b.js");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(text_of(*b), std::string(kFile, 'b'));
    EXPECT_EQ(memory.held(), kFile);
}

TEST_F(FileMemoryTest, AnswersFromTheMountedBundleOnlyAndHoldsNothingForStoredOrFailedFiles) {
    FileMemory memory(64 << 20, 64 << 20);
    auto bad = entry("bad.js", "corrupt");
    // A wrong checksum makes the read fail, so the test can check that a failed file leaves no
    // share behind.
    bad.crc = 1;
    const auto one = mount("1", {entry("main.js", "one"), entry("stored.js", "as is", 0), bad});
    ASSERT_EQ(text_of(*memory.read(one, "main.js")), "one");

    const auto two = mount("2", {entry("main.js", "two")});
    EXPECT_EQ(text_of(*memory.read(two, "main.js")), "two");
    EXPECT_EQ(text_of(*memory.read(one, "main.js")), "one") << "each bundle keeps its own files";

    // Taken after both main.js files are in memory; the stored, corrupt and missing files that
    // follow must leave it unchanged.
    const std::size_t held = memory.held();
    EXPECT_EQ(text_of(*memory.read(one, "stored.js")), "as is");
    const auto failed = memory.read(one, "bad.js");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(std::get<AppCacheError>(failed.error()).display().rfind("Protocol handler error: Failed to read file: ", 0), 0u);
    const auto missing = memory.read(one, "/none.js");
    EXPECT_EQ(std::get<AppCacheError>(missing.error()).display(), "Protocol handler error: File not found: /none.js");
    EXPECT_EQ(memory.held(), held);
}

TEST_F(FileMemoryTest, AFileThatDoesNotFitIsAnsweredBusyNotWithTheFallbackPage) {
    mount("1", {entry("index.html", "home"), entry("big.js", std::string(kFile, 'x'))});
    // The limit is 204800 bytes, so big.js can never fit, while the four bytes of index.html still
    // do. A missing file therefore gets the fallback page, but a file that exists and does not fit
    // gets 503, so the client retries instead of taking the page for the script.
    FileMemory memory(kFile / 2, 0);
    const Response busy = handle_request("/app/big.js", archives_, memory);
    EXPECT_EQ(busy.status, 503u);
    EXPECT_EQ(busy.body_text(), "Server busy");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "text/plain; charset=UTF-8"}, {"Retry-After", "1"}};
    EXPECT_EQ(busy.headers, headers);
    EXPECT_EQ(handle_request("/app/missing.js", archives_, memory).body_text(), "home");
    EXPECT_EQ(memory.kept(), 0u) << "nothing is kept without a keep";
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
