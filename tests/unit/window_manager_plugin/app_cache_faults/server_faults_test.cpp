// The local server under hostile clients: malformed and oversized requests, idle and slow connections, many
// connections at once, and mutated request bytes. Each is answered or closed, and the server goes on serving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "raw_client.hpp"
#include "tests/unit/window_manager_plugin/app_cache/bundles.hpp"
#include "tests/unit/window_manager_plugin/app_cache/temp_dir.hpp"
#include "window_manager_plugin/app_cache/http_server.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_faults::fetch_status;
using app_cache_faults::RawClient;
using app_cache_faults::statuses;
using app_cache_test::entry;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;

const std::string kBigFile = std::string(4 << 20, 'b');

class ServerFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        app_cache_test::write_bundle(dir_ / "app/1.zip",
                                     {entry("index.html", "<h1>home</h1>"), entry("big.js", kBigFile)});
        archives_ = std::make_shared<MountedArchives>();
        ASSERT_TRUE(mount_archive(archives_->archives, {"app", "1", dir_ / "app/1.zip"}).has_value());
    }
    std::uint16_t start(ServerOptions options = {}) {
        auto server = start_http_server(archives_, std::nullopt, options);
        EXPECT_TRUE(server.has_value());
        server_ = std::move(*server);
        return server_->port();
    }

    app_cache_test::TempDir dir_;
    std::shared_ptr<MountedArchives> archives_;
    std::unique_ptr<HttpServer> server_;
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(ServerFaults, MalformedAndOversizedRequestsAreAnsweredOrClosedAndServingGoesOn) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> answers;  // then the connection is closed
        // The server stops reading at its limit; closing with the rest unread resets the connection, which
        // may discard the answer before the client reads it.
        bool may_reset = false;
    };
    const std::string ok = "GET /app/ HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::vector<Case> cases = {
        {"huge request line", "GET /app/" + std::string(64 << 10, 'a') + " HTTP/1.1\r\n\r\n", {400}, true},
        {"huge header",
         "GET /app/ HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\n\r\n",
         {400},
         true},
        {"many headers", "GET /app/ HTTP/1.1\r\n" + repeated("X-H: v\r\n", 20000) + "\r\n", {400}, true},
        {"body on a GET", "GET /app/ HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", {200}},
        {"declared body over the limit",
         "POST /app/ HTTP/1.1\r\nContent-Length: 100000000\r\n\r\nabc",
         {400}},
        {"chunk size over the limit",
         "POST /app/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n",
         {400}},
        {"conflicting lengths",
         "GET /app/ HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         {400}},
        {"negative length", "GET /app/ HTTP/1.1\r\nContent-Length: -1\r\n\r\n", {400}},
        {"bare line feeds", "GET /app/\n\n", {400}},
        {"no request line", "\r\n\r\n\r\n", {400}},
        {"binary noise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\0\0\0", 14), {400}},
        {"garbage after a good request", ok + std::string("\x00\x01 garbage\r\n\r\n", 15), {200, 400}},
        {"good requests then garbage", ok + ok + "GET /app/ HTTP/9.9.9\r\n\r\n", {200, 200, 400}},
        {"a body longer than declared",
         "POST /app/ HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef\r\n\r\n",
         {200, 400}},
    };
    const std::uint16_t port = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(port);
        client.send(c.bytes);  // the server may close before taking all of it
        bool closed = false;
        const std::string reply = client.read_all(&closed);
        EXPECT_TRUE(closed) << "the connection ends instead of waiting";
        if (!c.may_reset || !reply.empty()) {
            EXPECT_THAT(statuses(reply), ElementsAreArray(c.answers));
        }
        EXPECT_EQ(fetch_status(port, "/app/"), 200);
    }
}

TEST_F(ServerFaults, ARequestCutOffByTheClientEndsItsConnectionOnly) {
    const std::uint16_t port = start();
    for (const std::string partial :
         {"GET /app/ HTTP/1.1\r\nHo", "POST /app/ HTTP/1.1\r\nContent-Length: 9\r\n\r\nab"}) {
        RawClient client(port);
        client.send(partial);
        ::shutdown(client.socket().native_handle(), SHUT_WR);
        bool closed = false;
        const auto reply = client.read_all(&closed);
        EXPECT_TRUE(closed);
        EXPECT_THAT(statuses(reply), IsSubsetOf({400}));
        EXPECT_EQ(fetch_status(port, "/app/"), 200);
    }
}

TEST_F(ServerFaults, IdleAndTricklingConnectionsNeitherBlockOthersNorStayOpen) {
    ServerOptions options;
    options.threads = 2;
    options.idle_timeout = std::chrono::milliseconds(300);
    const std::uint16_t port = start(options);

    // Far more idle connections than serving threads, each with half a request.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        idle.back()->send("GET /app/ HTTP/1.1\r\nHost:");
    }
    EXPECT_EQ(fetch_status(port, "/app/"), 200) << "answered while the idle connections wait";

    // A client that sends one byte at a time: the time limit covers the whole request, so trickling does
    // not keep the connection.
    RawClient trickle(port);
    const std::string request = "GET /app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(40, 's');
    bool cut_off = false;
    for (char c : request) {
        if (!trickle.send(std::string(1, c))) {
            cut_off = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool closed = false;
    EXPECT_THAT(statuses(trickle.read_all(&closed)), IsEmpty());
    EXPECT_TRUE(cut_off || closed);

    for (auto& client : idle) {
        bool idle_closed = false;
        EXPECT_THAT(statuses(client->read_all(&idle_closed)), IsEmpty());
        EXPECT_TRUE(idle_closed);
    }
}

TEST_F(ServerFaults, AClientThatNeverReadsDoesNotHoldUpOthers) {
    const std::uint16_t port = start();
    RawClient stuck(port);
    // Far more than the socket buffers hold: its answers stay unwritten while nobody reads them.
    stuck.send(repeated("GET /app/big.js HTTP/1.1\r\nHost: x\r\n\r\n", 16));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fetch_status(port, "/app/big.js"), 200);
    // And what the stuck client finally reads is whole.
    EXPECT_EQ(stuck.read_some_bytes(1024).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(ServerFaults, DecompressedAnswersBeingWrittenStayWithinTheirLimit) {
    // Far more than the socket buffers of a client that never reads can take (a loopback connection takes
    // over 4 MB): an answer that fit would end and give its share back, and a request that then came
    // between the stuck client's answers would hold the share and see the stuck client refused instead.
    const std::string huge(16 << 20, 'h');
    app_cache_test::write_bundle(dir_ / "huge/1.zip", {entry("huge.js", huge)});
    ASSERT_TRUE(mount_archive(archives_->archives, {"huge", "1", dir_ / "huge/1.zip"}).has_value());
    ServerOptions options;
    options.max_held_answer_bytes = huge.size() + huge.size() / 2;
    options.max_kept_file_bytes = 0;  // each answer decompresses a copy of its own
    const std::uint16_t port = start(options);
    auto stuck = std::make_unique<RawClient>(port);
    stuck->send(repeated("GET /huge/huge.js HTTP/1.1\r\nHost: x\r\n\r\n", 16));
    // Its first answer has begun (and holds its share) before anyone else asks.
    ASSERT_EQ(stuck->read_some_bytes(15), "HTTP/1.1 200 OK");

    // While the stuck client's answer holds its share, a second copy of the file does not fit beside it.
    EXPECT_EQ(fetch_status(port, "/huge/huge.js"), 503);
    EXPECT_EQ(fetch_status(port, "/app/index.html"), 200) << "small answers still fit";

    stuck.reset();  // its answer fails to be written and gives its share back
    int status = 0;
    for (int i = 0; i < 200 && status != 200; ++i) {
        status = fetch_status(port, "/huge/huge.js");
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status, 200);
}

TEST_F(ServerFaults, ManyConnectionsAtOnceAreAllAnswered) {
    const std::uint16_t port = start();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 256; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send("GET /app/index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
    std::vector<int> answers;
    for (auto& client : clients) {
        const auto codes = statuses(client->read_all());
        answers.push_back(codes.size() == 1 ? codes[0] : 0);
    }
    EXPECT_THAT(answers, Each(200));
}

// Seed requests mutated with a fixed seed, each sent on its own connection and followed by the end of the
// client's side: every answer is one of the server's own, and serving goes on.
TEST_F(ServerFaults, MutatedRequestBytesGetTheServersOwnAnswers) {
    const std::uint16_t port = start();
    std::vector<std::string> seeds;
    const auto corpus = std::filesystem::path(SIRM_SOURCE_DIR) / "tests/fixtures/fuzz/http_request";
    for (const auto& file : std::filesystem::directory_iterator(corpus))
        seeds.push_back(app_cache_test::read_file(file));
    ASSERT_FALSE(seeds.empty());

    std::mt19937 random(20261216);
    const auto pick = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    for (int round = 0; round < 300; ++round) {
        std::string bytes = seeds[pick(seeds.size())];
        for (std::size_t edits = 1 + pick(8); edits > 0 && !bytes.empty(); --edits) {
            const std::size_t at = pick(bytes.size());
            switch (pick(4)) {
                case 0:
                    bytes[at] = static_cast<char>(pick(256));
                    break;
                case 1:
                    bytes.erase(at, 1 + pick(16));
                    break;
                case 2:
                    bytes.insert(at, std::string(1 + pick(64), static_cast<char>(pick(256))));
                    break;
                case 3:
                    bytes.insert(at, bytes.substr(pick(bytes.size()), 1 + pick(32)));
                    break;
            }
        }
        SCOPED_TRACE(::testing::PrintToString(bytes));
        RawClient client(port);
        client.send(bytes);
        ::shutdown(client.socket().native_handle(), SHUT_WR);
        bool closed = false;
        const auto reply = client.read_all(&closed);
        ASSERT_TRUE(closed);
        EXPECT_THAT(statuses(reply), Each(::testing::AnyOf(200, 400, 404)));
    }
    EXPECT_EQ(fetch_status(port, "/app/"), 200);
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
