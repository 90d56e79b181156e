// Answers to clients that take gzip: a deflated file goes out as its bundle's own deflate data in a gzip
// member, and every other answer stays what it is for any client.
#include <gtest/gtest.h>

#include <unistd.h>

#include "bundles.hpp"
#include "gzip_check.hpp"
#include "temp_dir.hpp"
#include "window_manager_plugin/app_cache/accept_encoding.hpp"
#include "window_manager_plugin/app_cache/file_memory.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"
#include "window_manager_plugin/app_cache/whole_gzip_members.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::entry;
using app_cache_test::gunzip;
using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(AcceptEncoding, TakesGzipWhereTheListDoes) {
    // An entry that names gzip outranks "*" in either order, so both "*, gzip;q=0" and "gzip;q=0,
    // *" refuse it. Any weight above zero accepts, down to 0.001, and a weight that is no number
    // refuses. Names must match whole apart from case, so "gzipped" does not count.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"gzip", true},
        {"GZIP", true},
        {"x-gzip", true},
        {"deflate", false},
        {"identity", false},
        {"gzipped", false},
        {"gzip;q=0", false},
        {"gzip ; Q=0.000", false},
        {"gzip;q=0.001", true},
        {"gzip;q=1.0", true},
        {"gzip;q=nope", false},
        {"*", true},
        {"*;q=0", false},
        {"deflate, *;q=0.1", true},
        {"*, gzip;q=0", false},
        {"gzip;q=0, *", false},
        {"br, gzip;q=0.5", true},
        {" br ,\tgzip , deflate", true},
        {"gzip, deflate", true},
        {",,", false},
    };
    for (const auto& [value, takes] : cases) EXPECT_EQ(accepts_gzip(value), takes) << '"' << value << '"';
}

// Mounts two applications: app, with an index.html and files in several compression methods, and
// bare, which has no index.html and so no fallback page.
class GzipAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument of entry() is the zip compression method: 0 is stored and 12 is bzip2.
        // Neither can be passed on as gzip, which carries deflate data.
        app_cache_test::write_bundle(dir_ / "app/1.zip",
                                     {entry("index.html", "<h1>home</h1>"), entry("small.js", small_),
                                      entry("huge.js", huge_), entry("stored.js", small_, 0),
                                      entry("bzip2.js", small_, 12), bad_crc()});
        app_cache_test::write_bundle(dir_ / "bare/1.zip", {entry("only.txt", "t")});
        for (const char* app : {"app", "bare"}) {
            ASSERT_TRUE(mount_archive(archives_.archives, {app, "1", dir_ / app / "1.zip"}).has_value());
        }
    }
    static app_cache_test::FixtureEntry bad_crc() {
        auto bad = entry("bad.js", "corrupt");
        // The recorded checksum no longer matches the content, so this file fails its check when
        // it is asked for.
        bad.crc = 1;
        return bad;
    }

    const std::string small_ = app_cache_test::random_text(1500, 1);
    const std::string huge_ = app_cache_test::random_text(3 << 20, 2);
    app_cache_test::TempDir dir_;
    MountedArchives archives_;
    FileMemory files_{std::size_t{1} << 30, std::size_t{64} << 20};
};

TEST_F(GzipAnswers, ADeflatedFileIsItsBundlesDeflateDataInAGzipMember) {
    for (const std::string* content : {&small_, &huge_}) {
        // Compares addresses, not contents, to find out which of the two members the loop is at.
        const std::string target = content == &small_ ? "/app/small.js" : "/app/huge.js";
        SCOPED_TRACE(target);
        const Response answer = handle_request(target, archives_, files_, true);
        ASSERT_EQ(answer.status, 200u);
        EXPECT_EQ(answer.headers, (Headers{{"Content-Type", "application/javascript; charset=utf-8"},
                                           {"Cache-Control", "public, max-age=0, must-revalidate"},
                                           {"Access-Control-Allow-Origin", "*"},
                                           {"X-Content-Type-Options", "nosniff"},
                                           {"Content-Encoding", "gzip"},
                                           {"Vary", "Accept-Encoding"}}));
        // The body is the raw deflate data from the bundle. The gzip header and trailer lie around
        // it in before_body and after_body, and sent_body() joins the three into what the client
        // receives.
        EXPECT_EQ(answer.body_text(), sirm::zip::fixtures::compress(8, *content)) << "the bundle's bytes as they are";
        EXPECT_EQ(answer.held_bytes, 0u);
        EXPECT_EQ(files_.held(), 0u) << "nothing was inflated";
        const std::string sent = answer.sent_body();
        EXPECT_EQ(answer.content_length(), sent.size());
        // Decoding checks the trailer as well, so a wrong CRC-32 or length fails here even if the
        // deflate data is right.
        const auto decoded = gunzip(sent);
        ASSERT_TRUE(decoded.has_value()) << "not a valid gzip member (header, CRC-32 or length)";
        EXPECT_TRUE(*decoded == *content) << decoded->size();
    }
}

// From 64 KB on a member goes out from a whole file of its own: the same bytes, with nothing sent around them.
TEST_F(GzipAnswers, ALargeMemberIsAnsweredFromItsWholeFileWhileTheLimitAllows) {
    WholeGzipMembers members(std::size_t{64} << 20);
    // Without the members argument the answer is sent in parts, which serves as the reference for
    // the bytes and headers of the whole file.
    const Response parts = handle_request("/app/huge.js", archives_, files_, true);
    const Response whole = handle_request("/app/huge.js", archives_, files_, true, &members);
    ASSERT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.headers, parts.headers);
    // The header and trailer are already inside the file, so nothing is sent before or after it
    // and the offset is 0.
    EXPECT_TRUE(whole.before_body.empty());
    EXPECT_TRUE(whole.after_body.empty());
    ASSERT_TRUE(whole.body_file.has_value());
    EXPECT_EQ(whole.body_file->offset, 0u);
    EXPECT_EQ(whole.sent_body(), parts.sent_body());
    EXPECT_EQ(whole.content_length(), parts.content_length());
    EXPECT_EQ(members.kept(), whole.body.size());
    std::string from_file(whole.body.size(), '\0');
    // pread takes its own offset and leaves the descriptor's position alone, so checking the file
    // does not disturb another answer that shares it.
    ASSERT_EQ(::pread(whole.body_file->descriptor, from_file.data(), from_file.size(), 0),
              static_cast<ssize_t>(from_file.size()));
    EXPECT_TRUE(from_file == parts.sent_body()) << "the file holds the member the body shows";

    const Response again = handle_request("/app/huge.js", archives_, files_, true, &members);
    // The first answer is still alive and holds its descriptor open, so an equal number means the
    // same file and not a number reused after a close.
    EXPECT_EQ(again.body_file->descriptor, whole.body_file->descriptor) << "made once, then kept";
    EXPECT_FALSE(handle_request("/app/small.js", archives_, files_, true, &members).before_body.empty())
        << "a small member goes out with its head in one write";

    // One byte less than the member needs. It is then neither made nor kept, and the client still
    // gets the same bytes in parts.
    WholeGzipMembers too_small(parts.content_length() - 1);
    const Response refused = handle_request("/app/huge.js", archives_, files_, true, &too_small);
    EXPECT_EQ(refused.sent_body(), parts.sent_body());
    EXPECT_FALSE(refused.after_body.empty()) << "sent in its parts";
    EXPECT_EQ(too_small.kept(), 0u);
}

// Files are by bundle: a version mounted anew is answered with its own bytes, an answer of the old one keeps
// its file whole, and the kept files stay within the limit.
TEST_F(GzipAnswers, WholeMembersFollowTheMountedBundleWithinTheLimit) {
    const std::string other = app_cache_test::random_text(3 << 20, 3);
    app_cache_test::write_bundle(dir_ / "app/2.zip", {entry("huge.js", other)});
    const std::size_t one = handle_request("/app/huge.js", archives_, files_, true).content_length();
    // Room for one and a half members, so the files of the old and the new bundle, both made from
    // 3 MB of text, cannot be kept together. The new one can be kept only after the old one has
    // been let go.
    WholeGzipMembers members(one + one / 2);
    const Response old = handle_request("/app/huge.js", archives_, files_, true, &members);
    // Replaces version 1 under the same application name and path, so a file looked up by path
    // alone would wrongly answer with the old content.
    ASSERT_TRUE(mount_archive(archives_.archives, {"app", "2", dir_ / "app/2.zip"}).has_value());
    const Response fresh = handle_request("/app/huge.js", archives_, files_, true, &members);
    ASSERT_TRUE(fresh.before_body.empty()) << "answered from a whole file";
    // gunzip() gives an optional, and an empty one equals no string, so a member that cannot be
    // decoded fails the comparison too.
    EXPECT_TRUE(gunzip(fresh.sent_body()) == other);
    EXPECT_TRUE(gunzip(old.sent_body()) == huge_) << "the old answer's file outlives the old bundle's keep";
    EXPECT_LE(members.kept(), one + one / 2);
}

TEST_F(GzipAnswers, EveryOtherAnswerIsTheSameForAnyClient) {
    struct Case {
        const char* target;
        bool gzip;  // answered as a gzip member when the client takes it
    };
    // The targets without gzip are a stored and a bzip2 file, the root, an application that is not
    // mounted, and a missing file in bare, where no index.html can step in.
    const Case cases[] = {
        {"/app/small.js", true},   {"/app/stored.js", false}, {"/app/bzip2.js", false},
        {"/app/", true},           {"/app/missing.css", true},  // the index.html fallback, deflated too
        {"/app/bad.js", true},     // fails its check, so the fallback answers
        {"/", false},              {"/other/x", false},         {"/bare/missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Response plain = handle_request(c.target, archives_, files_, false);
        const Response taken = handle_request(c.target, archives_, files_, true);
        EXPECT_EQ(taken.status, plain.status);
        Headers expected = plain.headers;
        // The headers are compared as an ordered list, so the two extra ones must come last and in
        // this order.
        if (c.gzip) {
            expected.emplace_back("Content-Encoding", "gzip");
            expected.emplace_back("Vary", "Accept-Encoding");
        }
        EXPECT_EQ(taken.headers, expected);
        for (const auto& [name, value] : plain.headers) EXPECT_NE(name, "Content-Encoding");
        // An answer without gzip is its body alone, with nothing before or after it.
        EXPECT_EQ(plain.content_length(), plain.body.size());
        // Decoding the gzip answer must give exactly what a client without gzip receives, also
        // where the fallback page answers for a missing or corrupt file.
        EXPECT_EQ(c.gzip ? gunzip(taken.sent_body()) : taken.sent_body(), plain.sent_body());
    }
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
