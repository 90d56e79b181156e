/*
 * Exercises the updater from the check of a release manifest, through download and signature
 * verification, to the swapped executable and the restart. The fixture tests share a scratch
 * folder, a key pair made for the test and a local HTTP server whose answers each test sets by
 * path. Download tests start from an update that a real check found, then change one server
 * answer, limit or field so that one later step behaves differently. Limits are read when an
 * updater is built, so a test must set them first. The closing tests call the version check, file
 * replacement, restart and manifest parser without the fixture.
 */
#include "shell/plugins/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "local_server.hpp"
#include "shell/plugins/updater/install.hpp"
#include "shell/plugins/updater/release_manifest.hpp"
#include "signing_fixture.hpp"

namespace shell::updater {
namespace {

using test_support::Answer;

// The text must parse, since the result is unwrapped with no error branch.
sirm::semver::Version version(const char* text) { return sirm::semver::parse(text).value(); }

// The default platform is the key make_updater asks for; passing another one gives a well-formed
// manifest with no package for this updater. The signature goes in as given, so a caller with a
// real signature file encodes it first.
std::string manifest_json(const std::string& offered, const std::string& url, const std::string& signature,
                          const std::string& platform = "linux-test") {
    // The JSON library turns a list of pairs that each start with a string into an object. The
    // additional braces round the platform entry therefore make an object with one key, not an
    // array.
    return nlohmann::json{{"version", offered},
                          {"notes", "Fixes"},
                          {"pub_date", "2026-12-01T00:00:00Z"},
                          {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}}
        .dump();
}

// GoogleTest builds a new instance for each test, so every test starts with its own folder and
// keys, default limits and a restart count of 0.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_ = folder_ / "program";
        // The mode set next, 0750, is not one that plain file creation gives (that starts from
        // 0666, less the umask). A test that finds it after an install knows it was carried over
        // from the old file.
        test_support::write_text(executable_, "old program");
        ::chmod(executable_.c_str(), 0750);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Builds a new updater on each call from the fixture's present state, so changes to the limits
    // affect only later calls. The restart hook keeps a pointer to the fixture, so the updater
    // must not outlive it.
    Updater make_updater(const std::string& current = "0.84.0") {
        UpdaterSettings settings{.endpoints = {server_.url("/releases/latest.json")},
                                 .pubkey = key_.public_key_setting()};
        // Two replacements keep an install harmless to the test process: the target is the scratch
        // executable rather than the running one, and the restart only raises a counter.
        auto built = UpdaterBuilder(settings, version(current.c_str()))
                         .executable(executable_)
                         .platform_key("linux-test")
                         .restart([this] { ++restarts_; })
                         .manifest_limits(manifest_limits_)
                         .package_limits(package_limits_)
                         .build();
        // An ASSERT macro returns without a value and so cannot be used in a function with a
        // result; the same holds in publish.
        EXPECT_TRUE(built) << built.error().text();
        return std::move(built).value();
    }

    // Publishes `package` with the signature `signature_of` gives and returns the update a check finds.
    Update publish(const std::string& package, const std::string& signature_file) {
        server_.answer("/pkg", Answer{200, package});
        // The offered version is fixed at 0.85.0, the version that SigningKey::sign names in its
        // default trusted comment. A package signed with the defaults therefore matches the
        // manifest, and a test of a mismatch passes its own comment.
        server_.answer("/releases/latest.json",
                       Answer{200, manifest_json("0.85.0", server_.url("/pkg"), test_support::base64(signature_file))});
        // Only the manifest is needed to find the update. A test may thus replace the answer at
        // /pkg after this returns and still hold an update that describes the original package.
        auto found = make_updater().check();
        EXPECT_TRUE(found && *found);
        return **found;
    }

    // Must stay declared before key_: members are initialised in declaration order, and the key's
    // folder is built from this path.
    std::filesystem::path folder_ = test_support::fresh_folder("sirm-updater");
    // The constructor runs the minisign tool and throws if it fails, so without a working tool the
    // fixture cannot be set up.
    test_support::SigningKey key_{folder_ / "keys"};
    test_support::LocalServer server_;
    // What the folder holds besides the keys: the executable, and never a leftover temporary file.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
        // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path executable_;
    // Raised by the restart hook that make_updater installs; a refused install must leave it
    // unchanged.
    int restarts_ = 0;
    // Both limits are copied into the builder by make_updater, so a test changes them before that
    // call.
    TransferLimits manifest_limits_ = default_manifest_limits();
    TransferLimits package_limits_ = default_package_limits();
};

// The running version is 0.84.0. By semantic versioning 0.84.1-beta.1 ranks above it, because the
// patch number decides before the pre-release tag counts, while 0.84.0+build.7 ranks equal,
// because build metadata is ignored.
TEST_F(UpdaterTest, CheckComparesTheOfferedVersionWithTheRunningOne) {
    struct Case {
        const char* offered;
        bool update;
    };
    for (const Case c : {Case{"0.85.0", true}, Case{"0.84.0", false}, Case{"0.83.9", false},
                         Case{"0.84.1-beta.1", true}, Case{"0.84.0+build.7", false}}) {
        SCOPED_TRACE(c.offered);
        // The signature here was not made by the fixture's key, yet the check succeeds: signatures
        // are judged only once there is a package.
        server_.answer("/releases/latest.json", Answer{200, manifest_json(c.offered, server_.url("/pkg"), "c2ln")});
        const auto found = make_updater().check();
        ASSERT_TRUE(found) << found.error().text();
        // Two layers: the outer result says whether the check worked, the inner optional whether
        // there is something newer. Being up to date is a success with an empty optional, not an
        // error.
        ASSERT_EQ(found->has_value(), c.update);
        if (c.update) {
            EXPECT_EQ((*found)->version, version(c.offered));
            EXPECT_EQ((*found)->current_version, version("0.84.0"));
            EXPECT_EQ((*found)->download_url, server_.url("/pkg"));
            EXPECT_EQ((*found)->notes, "Fixes");
        }
    }
}

TEST_F(UpdaterTest, CheckFailures) {
    struct Case {
        Answer answer;
        UpdaterError::Kind kind;
        // Compared as a prefix, so details that follow it in the message are not pinned down.
        std::string text_start;
    };
    // The cases go from the outside in: HTTP status, JSON syntax, version, platforms object, the
    // entry for this platform, its URL. "1.0" fails because a semantic version needs three
    // numbers. The last case shows that a URL of another scheme is refused during the check,
    // before a download could be tried.
    const Case cases[] = {
        {{503, "busy"}, UpdaterError::Kind::Status, "Update check request failed with status: 503"},
        {{200, "{not json"}, UpdaterError::Kind::Manifest, "the release manifest is not JSON"},
        {{200, R"({"version":"1.0","platforms":{}})"}, UpdaterError::Kind::Manifest, "the release manifest's version"},
        {{200, R"({"version":"1.0.0"})"}, UpdaterError::Kind::Manifest, "the release manifest has no object"},
        {{200, manifest_json("1.0.0", "http://x/", "s", "windows-x86_64")}, UpdaterError::Kind::Manifest,
         "the release manifest offers no package for platform linux-test"},
        {{200, manifest_json("1.0.0", "file:///etc/passwd", "s")}, UpdaterError::Kind::Manifest,
         "the package URL is not an http(s) URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.body);
        server_.answer("/releases/latest.json", c.answer);
        const auto found = make_updater().check();
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().kind(), c.kind);
        EXPECT_TRUE(found.error().text().starts_with(c.text_start)) << found.error().text();
    }
}

TEST_F(UpdaterTest, NoServerIsATransferError) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
    // fails and no HTTP status exists to report.
    UpdaterSettings settings{.endpoints = {"http://127.0.0.1:1/latest.json"}, .pubkey = key_.public_key_setting()};
    const auto updater = UpdaterBuilder(settings, version("0.84.0")).executable(executable_).build();
    ASSERT_TRUE(updater);
    const auto found = updater->check();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), UpdaterError::Kind::Transfer);
}

TEST_F(UpdaterTest, BuildNeedsAnEndpointAndAUsablePublicKey) {
    const std::string key = key_.public_key_setting();
    // Each entry spoils one setting and keeps the other usable, so the refusal has one cause.
    // Cutting eight characters off the key removes two whole base64 groups of four; the rest still
    // decodes, so the shortened key itself must be noticed.
    const UpdaterSettings cases[] = {
        {.endpoints = {}, .pubkey = key},
        {.endpoints = {"http://127.0.0.1/x"}, .pubkey = ""},
        {.endpoints = {"http://127.0.0.1/x"}, .pubkey = "bm90IGEga2V5"},
        {.endpoints = {"http://127.0.0.1/x"}, .pubkey = key.substr(0, key.size() - 8)},
        {.endpoints = {"ftp://127.0.0.1/x"}, .pubkey = key},
    };
    for (const UpdaterSettings& settings : cases) {
        const auto built = UpdaterBuilder(settings, version("0.84.0")).executable(executable_).build();
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().kind(), UpdaterError::Kind::Settings);
    }
    // Runs the good values through the JSON reader as well, and then through the builder, to show
    // that what the reader returns is accepted there.
    const auto settings = read_updater_settings(
        nlohmann::json{{"endpoints", {"https://release.example/latest.json"}}, {"pubkey", key}});
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->endpoints.size(), 1U);
    EXPECT_TRUE(UpdaterBuilder(*settings, version("0.84.0")).executable(executable_).build());
    EXPECT_FALSE(read_updater_settings(nlohmann::json{{"endpoints", {1}}}));
}

TEST_F(UpdaterTest, DownloadReportsEveryChunkAsksForOctetStreamAndFinishesOnce) {
    const std::string package(300'000, 'p');
    const Update update = publish(package, key_.sign(package));
    std::size_t received = 0;
    std::optional<std::uint64_t> total;
    int finished = 0;
    // The first callback gets the size of each chunk, not a running total, so the test adds them
    // up; the second argument is the length the server announced, if it did.
    auto staged = make_updater().download(
        update,
        [&](std::size_t chunk, std::optional<std::uint64_t> length) {
            received += chunk;
            total = length;
        },
        [&] { ++finished; });
    ASSERT_TRUE(staged) << staged.error().text();
    // Streamed to a file beside the executable, not held in memory; it goes when dropped.
    EXPECT_EQ(staged->size(), package.size());
    // A file in the executable's own folder can later be renamed over it without crossing file
    // systems.
    EXPECT_EQ(staged->path().parent_path(), executable_.parent_path());
    EXPECT_EQ(test_support::read_text(staged->path()), package);
    // Copied now, because the next step destroys the staged package that knows the path.
    const auto staged_path = staged->path();
    // Assigning an error to the result destroys the staged package it held, and with it the
    // temporary file. An abandoned download thus cleans up after itself.
    staged = sirm::fail(UpdaterError(UpdaterError::Kind::Install, "dropped"));
    EXPECT_FALSE(std::filesystem::exists(staged_path));
    EXPECT_EQ(received, package.size());
    EXPECT_EQ(total, package.size());
    EXPECT_EQ(finished, 1);
    const auto requests = server_.requests();
    // The manifest request came earlier, inside publish, so the package request is the last one
    // recorded.
    EXPECT_NE(requests.back().find("GET /pkg "), std::string::npos);
    EXPECT_NE(requests.back().find("Accept: application/octet-stream\r\n"), std::string::npos);
}

TEST_F(UpdaterTest, DownloadStatusOutside2xxFails) {
    const Update update = publish("x", key_.sign("x"));
    // Set after publish, so the update is found normally and only the package request fails. An
    // empty callback is allowed for progress.
    server_.answer("/pkg", Answer{404, "gone"});
    int finished = 0;
    const auto staged = make_updater().download(update, {}, [&] { ++finished; });
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().text(), "Download request failed with status: 404");
    // The finish callback must stay silent on a failed download; a caller may take it as the sign
    // that the whole body arrived.
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"keys", "program"}));
}

TEST_F(UpdaterTest, AVerifiedPackageReplacesTheExecutableAndRestarts) {
    for (const bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed ? "prehashed" : "plain");
        const std::string package = std::string("new program ") + (prehashed ? "1" : "2");
        const Update update = publish(package, key_.sign(package, prehashed));
        // The counter carries over from the first round to the second, so each round checks for a
        // rise of one. The second round also replaces the file that the first one installed, and
        // the mode must survive both.
        const int restarts_before = restarts_;
        const auto installed = make_updater().download_and_install(update, {}, {});
        ASSERT_TRUE(installed) << installed.error().text();
        EXPECT_EQ(test_support::read_text(executable_), package);
        struct stat info {};
        ASSERT_EQ(::stat(executable_.c_str(), &info), 0);
        // The mask drops the file-type bits that st_mode also holds, leaving only the permissions
        // to compare.
        EXPECT_EQ(info.st_mode & 0777, 0750U);  // the old mode, still executable by its owner
        EXPECT_EQ(restarts_, restarts_before + 1);
    }
    // Nothing but the executable and the key folder is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keys", "program"}));
}

TEST_F(UpdaterTest, AnUnverifiedPackageIsNeverWritten) {
    test_support::SigningKey stranger(folder_ / "stranger");
    const std::string package = "new program";
    std::string tampered = package;
    // Only the last byte changes and the length stays the same, so a comparison of sizes could not
    // tell the two packages apart.
    tampered.back() = '!';
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
    };
    // Covers both signature forms, a proper signature from a key the settings do not hold, and a
    // text with the four lines of a signature file but no usable signature in it.
    const Case cases[] = {
        {"tampered", tampered, key_.sign(package)},
        {"tampered plain", tampered, key_.sign(package, false)},
        {"wrong key", package, stranger.sign(package)},
        {"garbage signature", package, "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Update update = publish(package, c.signature);
        // Overrides what publish served: the manifest still carries the case's signature, while
        // the bytes sent are the case's own.
        server_.answer("/pkg", Answer{200, c.served});
        int finished = 0;
        const auto installed = make_updater().download_and_install(update, {}, [&] { ++finished; });
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().kind(), UpdaterError::Kind::Signature);
        // The body did arrive in full, so finishing is reported although the signature is then
        // refused. The callback says nothing about acceptance.
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(test_support::read_text(executable_), "old program");
        EXPECT_EQ(restarts_, 0);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
    EXPECT_EQ(entries, 3U);  // keys, stranger, program: no temporary file
}

// The signature fits the bytes in every case here; what differs is the version named in the
// trusted comment, which the signature also covers. Without this rule an old signed package could
// be offered under a newer version number.
TEST_F(UpdaterTest, APackageSignedForAnotherVersionIsRefused) {
    const std::string package = "an older program, validly signed";
    struct Case {
        const char* trusted_comment;
        std::string error;
    };
    const std::string no_version = "the signature names no version (its trusted comment has no \"version:\" token), "
                                   "the release manifest says 0.85.0";
    // A matching token does not help when a differing one follows it. The version is compared as
    // written, so 0.85.00 is not 0.85.0. "version:" counts as a token with an empty value and gets
    // a different error from a comment with no token, and the word must begin the token, so
    // "xversion:" does not count.
    const Case cases[] = {
        {"timestamp:1733011200 version:0.80.0", "the signature is for version 0.80.0, the release manifest says 0.85.0"},
        {"version:0.85.0 version:0.80.0", "the signature is for version 0.80.0, the release manifest says 0.85.0"},
        {"version:0.85.00", "the signature is for version 0.85.00, the release manifest says 0.85.0"},
        {"version:", "the signature is for version , the release manifest says 0.85.0"},
        {"timestamp:1733011200", no_version},
        {"release 0.85.0", no_version},
        {"xversion:0.85.0", no_version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trusted_comment);
        const Update update = publish(package, key_.sign(package, true, c.trusted_comment));
        const auto installed = make_updater().download_and_install(update, {}, {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().kind(), UpdaterError::Kind::Signature);
        EXPECT_EQ(installed.error().text(), c.error);
        EXPECT_EQ(test_support::read_text(executable_), "old program");
        EXPECT_EQ(restarts_, 0);
    }
    // The token may stand anywhere among others.
    const Update update = publish(package, key_.sign(package, false, "version:0.85.0 timestamp:1765843200"));
    ASSERT_TRUE(make_updater().download_and_install(update, {}, {}));
    EXPECT_EQ(test_support::read_text(executable_), package);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"keys", "program"}));
}

TEST_F(UpdaterTest, AnswersOverTheirCapStopWithNothingInstalled) {
    // Must come before the updaters are built. It does not disturb publish, which only fetches the
    // manifest, and that has its own limit.
    package_limits_.max_body_bytes = 4096;
    const std::string big(5000, 'p');
    // With an announced length the excess of 5000 over 4096 bytes can be known from the header;
    // without one it shows only as the bytes are counted. Both ways must end in the same error and
    // leave no partial file.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "no announced length" : "announced length");
        const Update update = publish(big, key_.sign(big));
        server_.answer("/pkg", Answer{.status = 200, .body = big, .chunked = chunked});
        int finished = 0;
        const auto installed = make_updater().download_and_install(update, {}, [&] { ++finished; });
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().kind(), UpdaterError::Kind::Transfer);
        EXPECT_EQ(installed.error().text(), "the answer from " + server_.url("/pkg") + " is larger than 4096 bytes");
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(test_support::read_text(executable_), "old program");
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"keys", "program"}));
    }
    // At the cap exactly it installs.
    const std::string fits(4096, 'q');
    const Update update = publish(fits, key_.sign(fits));
    ASSERT_TRUE(make_updater().download_and_install(update, {}, {}));
    EXPECT_EQ(test_support::read_text(executable_), fits);

    // The release manifest has a cap of its own, 1 MiB by default.
    server_.answer("/releases/latest.json", Answer{200, std::string(kMaxManifestBytes + 1, ' ')});
    const auto found = make_updater().check();
    ASSERT_FALSE(found);
    // A body of spaces is not JSON either, so getting Transfer rather than Manifest shows that the
    // size is judged before the parser sees the text.
    EXPECT_EQ(found.error().kind(), UpdaterError::Kind::Transfer);
    EXPECT_EQ(found.error().text(), "the answer from " + server_.url("/releases/latest.json") + " is larger than " +
                                        std::to_string(kMaxManifestBytes) + " bytes");
}

TEST_F(UpdaterTest, RedirectsAreFollowedTenTimesAtMost) {
    const std::string package = "new program";
    const Update update = publish(package, key_.sign(package));
    // Builds a chain in which /r0 to /r10 each redirect to the next path and /r11 serves the
    // package. Starting at /r1 takes ten redirects, starting at /r0 eleven.
    for (int hop = 0; hop < 11; ++hop) {
        server_.answer("/r" + std::to_string(hop),
                       Answer{.status = 302, .body = "", .headers = "Location: /r" + std::to_string(hop + 1) + "\r\n"});
    }
    server_.answer("/r11", Answer{200, package});
    Update ten = update;
    ten.download_url = server_.url("/r1");  // ten redirects
    ASSERT_TRUE(make_updater().download_and_install(ten, {}, {}));
    EXPECT_EQ(test_support::read_text(executable_), package);

    Update eleven = update;
    eleven.download_url = server_.url("/r0");
    const auto refused = make_updater().download_and_install(eleven, {}, {});
    ASSERT_FALSE(refused);
    // The message names the address first asked for, not the hop at which the count ran out.
    EXPECT_EQ(refused.error().text(), "more than 10 redirects from " + server_.url("/r0"));
}

TEST_F(UpdaterTest, ASilentEndpointEndsAtTheDeadline) {
    // Shortened before make_updater reads it, so that the test ends after a fraction of a second.
    manifest_limits_.deadline = std::chrono::milliseconds(200);
    server_.answer("/releases/latest.json", Answer{.status = 200, .body = "", .silent = true});
    const auto found = make_updater().check();
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), UpdaterError::Kind::Transfer);
    EXPECT_NE(found.error().text().find("timed out"), std::string::npos) << found.error().text();
}

TEST(SignedVersion, TheTrustedCommentMustNameTheOfferedVersion) {
    EXPECT_TRUE(check_signed_version("timestamp:1765843200 version:0.85.0", "0.85.0"));
    EXPECT_TRUE(check_signed_version("version:0.85.0", "0.85.0"));
    // Tokens are separated by any run of blanks, here a tab and two spaces, and the pre-release
    // and build parts belong to the compared version.
    EXPECT_TRUE(check_signed_version("\tversion:1.0.0-rc.1+b7  file:x", "1.0.0-rc.1+b7"));
    EXPECT_EQ(check_signed_version("version:0.85.0", "0.86.0").error(),
              "the signature is for version 0.85.0, the release manifest says 0.86.0");
    EXPECT_FALSE(check_signed_version("", "0.85.0"));
    // The token's name is case-sensitive.
    EXPECT_FALSE(check_signed_version("Version:0.85.0", "0.85.0"));
}

TEST(ReplaceExecutable, AFolderThatCannotBeWrittenLeavesTheTargetAlone) {
    const auto folder = test_support::fresh_folder("sirm-updater");
    // The parent folder is deliberately never created, so the very first step, making the
    // temporary file, fails; the failure comes back as an error value.
    const auto target = folder / "missing-folder" / "program";
    const std::uint8_t bytes[] = {1, 2, 3};
    const auto replaced = replace_executable(target, bytes);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("cannot create a temporary file beside")) << replaced.error();
    std::filesystem::remove_all(folder);
}

// After an install the file at the executable's path is the new version, while the running process's own
// link names the old, unlinked file: the restart must start the new one.
TEST(Restart, StartsTheNewFileAtTheExecutablesPath) {
    const auto folder = test_support::fresh_folder("sirm-updater");
    const auto program = folder / "program";
    // The probe overwrites its own executable, so it runs from a copy and the built one stays
    // intact for the next run.
    std::filesystem::copy_file(SIRM_RESTART_PROBE, program);
    const auto package = folder / "package";
    const auto marker = folder / "marker";
    // The replacement is a shell script, which is easy to tell from the probe. Writing its first
    // argument to the marker also shows that the restart passes on the original arguments.
    test_support::write_text(package, "#!/bin/sh\necho \"new $1\" > " + marker.string() + "\n");
    const int status = std::system((program.string() + " " + package.string() + " >/dev/null 2>&1").c_str());
    // Every return in the probe's main gives a nonzero code, from 2 to 7, so 0 cannot come from
    // one of them.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test_support::read_text(marker), "new " + package.string() + "\n");
    std::filesystem::remove_all(folder);
}

TEST(ReleaseManifest, ReadsTheDocumentedForm) {
    const auto manifest = parse_release_manifest(
        R"({"version":"0.85.0","notes":"n","pub_date":"2026-12-01T00:00:00Z",)"
        R"("platforms":{"linux-x86_64":{"url":"https://h/p","signature":"c2ln"}}})");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, version("0.85.0"));
    EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://h/p");
    // Notes and date may be absent, and an empty platforms object still parses; the lack of a
    // package for a platform is reported by the check instead.
    const auto minimal = parse_release_manifest(R"({"version":"1.0.0","platforms":{}})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->notes);
    // A platform entry needs its signature as well as its URL, and an optional field that is
    // present must still have the right type.
    EXPECT_FALSE(parse_release_manifest(R"({"version":"1.0.0","platforms":{"p":{"url":"u"}}})"));
    EXPECT_FALSE(parse_release_manifest(R"({"version":"1.0.0","notes":5,"platforms":{}})"));
}

}  // namespace
}  // namespace shell::updater
