/*
 * Drives the app update stage from start to end against a loopback HTTP server and checks what it
 * logs, what it leaves on disk and how it ends the process. A test publishes a signed release
 * manifest, sets the package body separately, then runs the stage on a headless app whose version
 * is fixed at 0.84.0. The fixture holds the server, the signing key, a temporary folder with the
 * script to be replaced, and the two signs of an ending. Manifest and package answers have to be
 * set before the run, since the stage fetches them while it runs.
 */
#include "window_manager_plugin/app_updater.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/plugins/updater/release_manifest.hpp"
#include "shell/plugins/updater/updater_plugin.hpp"
#include "support/log/capture.hpp"
#include "tests/unit/shell/plugins/updater/local_server.hpp"
#include "tests/unit/shell/plugins/updater/signing_fixture.hpp"

namespace {

using test_support::Answer;
using Records = std::vector<std::string>;

// The log target by which run_stage picks the stage's records out of everything captured.
constexpr const char* stage_target = "window_manager_plugin::app_updater";
// Both programs are runnable scripts, so a test can tell which one is installed by its text or by
// its output.
constexpr const char* old_program = "#!/bin/sh\necho old\n";
constexpr const char* new_program = "#!/bin/sh\necho new\n";

// mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable string. The
// path copies the resulting name before that string goes away.
std::filesystem::path fresh_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sirm-app-updater-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
}

// A loopback port nobody listens on: bound, then released.
int refused_port() {
    // The address is zeroed, so the bind asks for port 0 and the kernel picks a free one;
    // getsockname then reads back which it was.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the file through the shell and gathers its standard output in pieces of up to 63
// characters. The result is empty when the pipe cannot be opened.
std::string run_and_read(const std::filesystem::path& program) {
    std::string output;
    if (FILE* pipe = ::popen(program.c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// The stage on a headless app with a release endpoint on loopback; the "program" an install replaces is a
// small script in a temporary folder.
class UpdateStage : public ::testing::Test {
  protected:
    void SetUp() override {
        executable_ = folder_ / "program";
        test_support::write_text(executable_, old_program);
        ::chmod(executable_.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The "updater" settings with a single endpoint and the fixture's own public key, so packages
    // signed by key_ verify.
    [[nodiscard]] nlohmann::json settings(const std::string& endpoint) const {
        return {{"endpoints", {endpoint}}, {"pubkey", key_.public_key_setting()}};
    }

    // Serves a manifest offering version `offered` for the current platform, with the package at
    // /package on the same server. The package body is not set here, which lets a test serve bytes
    // that differ from the signed ones.
    void publish(const std::string& offered, const std::string& signature_file) {
        server_.answer("/latest.json",
                       Answer{200, nlohmann::json{{"version", offered},
                                                  {"platforms",
                                                   {{std::string(shell::updater::current_platform_key()),
                                                     {{"url", server_.url("/package")},
                                                      {"signature", test_support::base64(signature_file)}}}}}}
                                       .dump()});
    }

    // Runs the stage once with `updater_config` as the "updater" settings (none when null) and returns its
    // records (all DEBUG) in order; the injected process ending only counts.
    Records run_stage(const nlohmann::json* updater_config, bool inject_ending = true) {
        shell::ContextView context;
        context.identifier = "com.example.app-updater-test";
        context.product_name = "QELT Sirm";
        context.version = "0.84.0";
        // This copy is declared before the app because plugin_config hands out a pointer to it,
        // which has to stay valid as long as the app may ask.
        const nlohmann::json config = updater_config ? *updater_config : nlohmann::json();
        context.plugin_config = [&config, updater_config](std::string_view name) -> const nlohmann::json* {
            return name == "updater" && updater_config ? &config : nullptr;
        };
        shell::AppBuilder builder;
        builder.plugin(shell::updater::make_plugin());
        auto app = std::move(builder).build(std::move(context));
        EXPECT_TRUE(app.has_value()) << app.error().text();
        shell::headless::Driver driver(app->handle());
        driver.start();

        sirm::log::Capture capture;
        // With an empty end_process the stage ends through the app's own restart, which shows up
        // as the driver's exit request below.
        window_manager_plugin::AppUpdateTarget target{.executable = executable_, .end_process = {}};
        if (inject_ending) target.end_process = [this] { ++endings_; };
        sirm::async::Runtime runtime(1, 1);
        // Blocks until the stage is done, so the records, the counter and the exit request can be
        // read without waiting.
        runtime.block_on(
            window_manager_plugin::check_and_install_app_update(app->handle(), std::move(target)));
        app_restarted_ = driver.exit_requested();
        driver.finish();

        Records records;
        for (const auto& record : capture.records()) {
            if (record.target != stage_target) continue;
            EXPECT_EQ(record.level, sirm::log::Level::debug) << record.message;
            records.push_back(record.message);
        }
        return records;
    }

    // What is in the program's folder besides the keys: an install leaves no temporary file behind.
    [[nodiscard]] std::vector<std::string> folder_names() const {
        // Directory iteration has no fixed order, so the names are sorted to compare with a
        // literal list.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to stay above key_, whose initializer uses this path; members are initialized in
    // declaration order.
    std::filesystem::path folder_ = fresh_folder();
    test_support::SigningKey key_{folder_ / "keys"};
    test_support::LocalServer server_;
    std::filesystem::path executable_;
    // Adds up over all runs within one test, whereas app_restarted_ holds the outcome of the
    // latest run.
    int endings_ = 0;
    bool app_restarted_ = false;
};

// A valid newer release is on offer, so the silence must come from the settings. The empty request
// list shows that the stage stopped before contacting the endpoint.
TEST_F(UpdateStage, UnusableSettingsPassTheStageOverWithoutARecord) {
    const std::string key = key_.public_key_setting();
    const std::string endpoint = server_.url("/latest.json");
    publish("0.85.0", key_.sign(new_program));
    server_.answer("/package", Answer{200, new_program});
    const std::optional<nlohmann::json> cases[] = {
        std::nullopt,                                                   // no "updater" object at all
        nlohmann::json{{"endpoints", {endpoint}}},                      // no key
        nlohmann::json{{"endpoints", {endpoint}}, {"pubkey", "bm9r"}},  // a key that does not read
        nlohmann::json{{"endpoints", nlohmann::json::array()}, {"pubkey", key}},
    };
    for (const auto& config : cases) {
        SCOPED_TRACE(config ? config->dump() : "none");
        EXPECT_EQ(run_stage(config ? &*config : nullptr), Records{});
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(test_support::read_text(executable_), old_program);
}

TEST_F(UpdateStage, TheRunningOrAnOlderVersionIsNoUpdate) {
    const nlohmann::json config = settings(server_.url("/latest.json"));
    for (const char* offered : {"0.84.0", "0.83.2"}) {
        SCOPED_TRACE(offered);
        publish(offered, key_.sign(new_program));
        server_.answer("/package", Answer{200, new_program});
        EXPECT_EQ(run_stage(&config), Records{"No updates available"});
    }
    EXPECT_EQ(test_support::read_text(executable_), old_program);
    EXPECT_EQ(endings_, 0);
    // The space after the path ends the match at exactly /package: the manifest may be fetched,
    // the package may not.
    for (const std::string& request : server_.requests()) EXPECT_FALSE(request.starts_with("GET /package "));
}

// The script's output proves that the new file kept its execute permission as well as its content.
TEST_F(UpdateStage, ASignedNewerVersionIsInstalledAndEndsTheProcess) {
    const nlohmann::json config = settings(server_.url("/latest.json"));
    publish("0.85.0", key_.sign(new_program));
    server_.answer("/package", Answer{200, new_program});
    EXPECT_EQ(run_stage(&config),
              (Records{"Found update: version 0.85.0, current version 0.84.0", "Download finished"}));
    EXPECT_EQ(endings_, 1);
    EXPECT_FALSE(app_restarted_);  // only the injected ending ran
    EXPECT_EQ(run_and_read(executable_), "new\n");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"keys", "program"}));
}

TEST_F(UpdateStage, TheProgramEndsAnInstallThroughTheAppsRestart) {
    const nlohmann::json config = settings(server_.url("/latest.json"));
    publish("0.85.0", key_.sign(new_program));
    server_.answer("/package", Answer{200, new_program});
    run_stage(&config, /*inject_ending=*/false);
    EXPECT_TRUE(app_restarted_);
    EXPECT_EQ(run_and_read(executable_), "new\n");
}

// The first two cases log "Download finished" because the signature is checked on the complete
// package; the 404 fails before that record. Each case starts from the old program, which the
// previous one must have left in place.
TEST_F(UpdateStage, AFailedDownloadOrAPackageThatDoesNotVerifyIsRefused) {
    const nlohmann::json config = settings(server_.url("/latest.json"));
    // A second key pair in the same folder, hence the extra "stranger" name in the final listing.
    test_support::SigningKey stranger(folder_ / "stranger");
    const std::string found = "Found update: version 0.85.0, current version 0.84.0";
    struct Case {
        const char* name;
        Answer package;
        std::string signature;
        Records records;
    };
    const Case cases[] = {
        {"tampered",
         {200, "#!/bin/sh\necho evil\n"},
         key_.sign(new_program),
         {found, "Download finished", "Error installing update: the signature does not match the package"}},
        {"another key",
         {200, new_program},
         stranger.sign(new_program),
         {found, "Download finished",
          "Error installing update: the signature was made with another key than the configured one"}},
        {"gone",
         {404, "not here"},
         key_.sign(new_program),
         {found, "Error installing update: Download request failed with status: 404"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish("0.85.0", c.signature);
        server_.answer("/package", c.package);
        EXPECT_EQ(run_stage(&config), c.records);
        EXPECT_EQ(test_support::read_text(executable_), old_program);
    }
    EXPECT_EQ(endings_, 0);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"keys", "program", "stranger"}));
}

TEST_F(UpdateStage, AnUnreachableEndpointIsOneCheckError) {
    const nlohmann::json config =
        settings("http://127.0.0.1:" + std::to_string(refused_port()) + "/latest.json");
    const Records records = run_stage(&config);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_TRUE(records[0].starts_with("Error checking for updates: ")) << records[0];
    // The rest of the message depends on the system, so it is required to be present but not
    // compared.
    EXPECT_GT(records[0].size(), std::string_view("Error checking for updates: ").size());
    EXPECT_EQ(test_support::read_text(executable_), old_program);
    EXPECT_EQ(endings_, 0);
}

}  // namespace
