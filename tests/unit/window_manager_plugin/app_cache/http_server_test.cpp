/*
 * Starts the local HTTP server over bundles written to a temporary directory and talks to it
 * through raw sockets, so that the exact bytes, header order and connection handling can be
 * checked. The LocalServer fixture writes and mounts a small app and starts servers on the same
 * set of archives; exchange sends text as it stands and collects the reply until the server
 * closes, and parse cuts that reply into responses. Tests that need a slow, leaving or piecemeal
 * client open their own socket instead. The last part looks at ports, at both loopback addresses
 * and at which sockets a child process would inherit, through the kernel's /proc tables.
 */
#include "window_manager_plugin/app_cache/http_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "bundles.hpp"
#include "gzip_check.hpp"
#include "support/log/capture.hpp"
#include "temp_dir.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"

namespace window_manager_plugin::app_cache {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using app_cache_test::entry;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

constexpr const char* kHttpServerTarget = "window_manager_plugin::app_cache::http_server";

// Headers stay a list in the order received, duplicates included, because the tests check the
// order and count repeated fields.
struct RawResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Sends `request` as it is and reads until the server closes; splits the reply into responses.
std::string exchange(std::uint16_t port, const std::string& request, const char* address = "127.0.0.1") {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address(address), port});
    asio::write(socket, asio::buffer(request));
    std::string reply;
    boost::system::error_code ec;
    // Reading stops with an error once the server closes, so ec is expected and ignored. The last
    // request must therefore make the server close, or this waits for the server's idle timeout.
    asio::read(socket, asio::dynamic_buffer(reply), ec);
    return reply;
}

// Eats its copy of the reply from the front: one head, then as many body bytes as Content-Length
// says, and what is left is the next response. For answers to HEAD pass false, since their length
// describes a body that was not sent.
std::vector<RawResponse> parse(std::string reply, bool bodies = true) {
    std::vector<RawResponse> out;
    while (!reply.empty()) {
        RawResponse r;
        const auto head_end = reply.find("\r\n\r\n");
        std::string head = reply.substr(0, head_end);
        reply.erase(0, head_end + 4);
        // The code follows the version and a space: in "HTTP/1.1 200 OK" the first 9 characters
        // are "HTTP/1.1 " and the next 3 are "200".
        r.status = std::stoi(head.substr(9, 3));
        std::size_t pos = head.find("\r\n");
        std::size_t length = 0;
        while (pos != std::string::npos) {
            const auto next = head.find("\r\n", pos + 2);
            // pos is the line break in front of the header. After "HTTP/1.1 200 OK" it is 15, so
            // the first header starts at 17; with the next break at 40 it is 40 - 15 - 2 = 23
            // characters long. The last header has no break after it, because the head was cut
            // before the blank line, and takes the rest.
            const std::string line = head.substr(pos + 2, next == std::string::npos ? next : next - pos - 2);
            const auto colon = line.find(": ");
            r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            // The name is matched in exactly this spelling; a response without it is taken to have
            // an empty body.
            if (r.headers.back().first == "Content-Length") length = std::stoul(r.headers.back().second);
            pos = next;
        }
        if (bodies) {
            r.body = reply.substr(0, length);
            reply.erase(0, length);
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> header_names(const RawResponse& r) {
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) names.push_back(name);
    return names;
}

class LocalServer : public ::testing::Test {
protected:
    void SetUp() override {
        // index.html is 13 bytes long, which the HEAD test expects as its Content-Length. main.js
        // repeats one letter 200 * 1024 times, so it shrinks greatly when deflated.
        app_cache_test::write_bundle(dir_ / "app/1.zip", {entry("index.html", "<h1>home</h1>"),
                                                          entry("main.js", std::string(200 * 1024, 'j'))});
        archives_ = std::make_shared<MountedArchives>();
        ASSERT_TRUE(mount("app", "1"));
    }
    // Serves dir_/APP/VERSION.zip as APP from now on.
    bool mount(const std::string& app, const std::string& version) {
        // A running server shares these archives and tests mount while it is serving, so the
        // change is made under the archives' own mutex.
        std::lock_guard lock(archives_->mutex);
        return mount_archive(archives_->archives, {app, version, dir_ / app / (version + ".zip")}).has_value();
    }
    std::unique_ptr<HttpServer> start(std::optional<std::uint16_t> preferred = std::nullopt,
                                      ServerOptions options = {}) {
        // The server gets the same shared archives as the fixture, so a later mount() shows in a
        // server that is already running.
        auto server = start_http_server(archives_, preferred, options);
        EXPECT_TRUE(server.has_value()) << server.error().message;
        return server ? std::move(*server) : nullptr;
    }
    // Asks for a port that is taken: the server says so and serves on another one.
    std::unique_ptr<HttpServer> start_elsewhere_than(std::uint16_t taken) {
        // Must exist before the start, since the warning is logged while the server looks for its
        // port.
        sirm::log::Capture log;
        auto server = start(taken);
        if (server == nullptr) return nullptr;
        EXPECT_NE(server->port(), taken);
        EXPECT_TRUE(log.contains(sirm::log::Level::warn, kHttpServerTarget,
                                 "Port " + std::to_string(taken) + " is busy, finding new port"));
        return server;
    }
    app_cache_test::TempDir dir_;
    std::shared_ptr<MountedArchives> archives_;
};

TEST_F(LocalServer, AnswersWithTheFourHeadersInOrderThenLengthAndDate) {
    sirm::log::Capture log;
    const auto server = start();
    // The doubled slashes must count as single ones. The request names no encodings, so the file
    // comes back as plain text with no Content-Encoding or Vary among its headers.
    const auto replies = parse(exchange(server->port(), "GET //app//main.js HTTP/1.1\r\nHost: x\r\n"
                                                        "Connection: close\r\n\r\n"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_THAT(header_names(replies[0]), ElementsAre("Content-Type", "Cache-Control", "Access-Control-Allow-Origin",
                                                      "X-Content-Type-Options", "Content-Length", "Date", "Connection"));
    EXPECT_EQ(replies[0].headers[0].second, "application/javascript; charset=utf-8");
    EXPECT_EQ(replies[0].body, std::string(200 * 1024, 'j'));
    EXPECT_TRUE(log.contains(sirm::log::Level::info, kHttpServerTarget,
                             "HTTP server listening on http://127.0.0.1:" + std::to_string(server->port())));
}

TEST_F(LocalServer, AnswersEveryMethodAlikeAndHeadWithoutBody) {
    const auto server = start();
    // The three body bytes play no part in the answer, which is the same index page a GET would
    // bring.
    const auto post = parse(exchange(server->port(), "POST /app/ HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                                                     "Connection: close\r\n\r\nabc"));
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].status, 200);
    EXPECT_EQ(post[0].body, "<h1>home</h1>");

    const std::string head_reply =
        exchange(server->port(), "HEAD /app/index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto head = parse(head_reply, false);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].status, 200);
    EXPECT_THAT(head[0].headers, ::testing::Contains(Pair("Content-Length", "13")));
    EXPECT_TRUE(head_reply.ends_with("\r\n\r\n")) << "no body after the head";
}

TEST_F(LocalServer, SendsDeflatedFilesAsGzipToClientsThatTakeItAndHeadsWithTheSameLength) {
    const auto server = start();
    const std::string request = "/app/main.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip, deflate\r\n";
    const std::string reply = exchange(server->port(), "GET " + request + "Connection: close\r\n\r\n");
    const auto got = parse(reply);
    ASSERT_EQ(got.size(), 1u);
    // Compared with the plain answer, Content-Encoding and Vary stand between the four fixed
    // headers and Content-Length.
    EXPECT_THAT(header_names(got[0]),
                ElementsAre("Content-Type", "Cache-Control", "Access-Control-Allow-Origin", "X-Content-Type-Options",
                            "Content-Encoding", "Vary", "Content-Length", "Date", "Connection"));
    EXPECT_THAT(got[0].headers, ::testing::Contains(Pair("Content-Encoding", "gzip")));
    EXPECT_EQ(app_cache_test::gunzip(got[0].body), std::string(200 * 1024, 'j'));
    EXPECT_LT(got[0].body.size(), 200u * 1024);

    const std::string head_reply = exchange(server->port(), "HEAD " + request + "Connection: close\r\n\r\n");
    const auto head = parse(head_reply, false);
    ASSERT_EQ(head.size(), 1u);
    // HEAD has to announce the length of the gzip form that GET sent, not the 204800 bytes of the
    // text.
    EXPECT_THAT(head[0].headers,
                ::testing::Contains(Pair("Content-Length", std::to_string(got[0].body.size()))));
    EXPECT_TRUE(head_reply.ends_with("\r\n\r\n")) << "no body after the head";
}

// Large members are sent from the bundle's file, between a head and a trailer written around it: each answer
// of a connection must still arrive whole and in order.
TEST_F(LocalServer, LargeMembersSentFromTheBundleFileStayWholeAndInOrder) {
    // Random text keeps the member large after deflating: 1 MiB becomes about 768 KiB, where
    // repeated letters would shrink to almost nothing.
    const std::string large = app_cache_test::random_text(1 << 20, 7);
    app_cache_test::write_bundle(dir_ / "big/1.zip", {entry("index.html", "one"), entry("large.js", large)});
    ASSERT_TRUE(mount("big", "1"));
    const auto server = start();
    const std::string fields = " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n";
    // All three requests go out in one write on one connection, with a tiny answer between two
    // large ones. Bytes that overtook each other or went missing would break the split into
    // responses or the gzip checksums. Only the last request asks to close.
    const auto replies = parse(exchange(server->port(), "GET /big/large.js" + fields + "\r\nGET /big/" + fields +
                                                            "\r\nGET /big/large.js" + fields +
                                                            "Connection: close\r\n\r\n"));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(app_cache_test::gunzip(replies[0].body), large);
    EXPECT_EQ(app_cache_test::gunzip(replies[1].body), "one");
    EXPECT_EQ(app_cache_test::gunzip(replies[2].body), large);
}

// A member sent from the file goes out from its first page boundary, the bytes before it with the head: it
// must arrive whole wherever in a page its bytes start (stored members as they are, deflated ones as gzip).
TEST_F(LocalServer, MembersSentFromTheFileArriveWholeWhereverTheyStartInAPage) {
    // Different seeds give the two members different contents, so bytes taken from the wrong
    // member would show.
    const std::string stored = app_cache_test::random_text(100 * 1024, 11);
    const std::string deflated = app_cache_test::random_text(300 * 1024, 12);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A local header is 30 bytes and the name; "s.js" is the member after "p".
    const std::size_t aligned = page - (30 + 1) - (30 + 4);
    const auto server = start();
    // For pages of 4096 bytes the data of s.js starts at 4096, 4097, 4095, 65 and 2113: on the
    // boundary, just after it, just before it, near the start of the file and in the middle of a
    // page.
    for (const std::size_t padding : {aligned, aligned + 1, aligned - 1, std::size_t{0}, page / 2}) {
        SCOPED_TRACE("padding " + std::to_string(padding));
        // Each padding is mounted as an app of its own, so the rounds do not replace each other's
        // archive.
        const std::string name = "pad" + std::to_string(padding);
        app_cache_test::write_bundle(dir_ / name / "1.zip", {entry("p", std::string(padding, 'p'), 0),
                                                             entry("s.js", stored, 0), entry("d.js", deflated)});
        ASSERT_TRUE(mount(name, "1"));
        const std::string fields = " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n";
        const auto replies = parse(exchange(server->port(), "GET /" + name + "/s.js" + fields + "\r\nGET /" + name +
                                                                "/d.js" + fields + "Connection: close\r\n\r\n"));
        ASSERT_EQ(replies.size(), 2u);
        // Compared whole but not printed: a wrong body would fill the log.
        EXPECT_TRUE(replies[0].body == stored) << "stored member: " << replies[0].body.size() << " bytes";
        const auto inflated = app_cache_test::gunzip(replies[1].body);
        EXPECT_TRUE(inflated == deflated) << "deflated member: " << (inflated ? inflated->size() : 0) << " bytes";
    }
}

// A client that leaves while a member is sent from the file must end only its own connection (the kernel's
// SIGPIPE for it would end the whole process).
TEST_F(LocalServer, AClientLeavingDuringAnAnswerSentFromTheFileEndsOnlyItsConnection) {
    app_cache_test::write_bundle(dir_ / "big/1.zip", {entry("large.js", app_cache_test::random_text(8 << 20, 8))});
    ASSERT_TRUE(mount("big", "1"));
    const auto server = start();
    for (int i = 0; i < 5; ++i) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.open(tcp::v4());
        // Set before connecting, because the window is agreed on then. With so small a buffer the
        // answer of several megabytes cannot drain into the client, and the server is still
        // sending when the client leaves.
        socket.set_option(asio::socket_base::receive_buffer_size(4096));
        socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
        asio::write(socket, asio::buffer(std::string("GET /big/large.js HTTP/1.1\r\nHost: x\r\n"
                                                     "Accept-Encoding: gzip\r\n\r\n")));
        // Reading the 15 characters of "HTTP/1.1 200 OK" makes sure that the answer has begun
        // before the connection is reset.
        std::string start(15, '\0');
        asio::read(socket, asio::buffer(start));
        socket.set_option(asio::socket_base::linger(true, 0));  // a reset, with the answer half sent
        socket.close();
    }
    // Any answer at all shows that the process survived the five resets, and the 200 that the
    // server still works for others.
    const auto replies = parse(exchange(server->port(), "GET /app/ HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 200);
}

TEST_F(LocalServer, ReadsAcceptEncodingOverAllItsLines) {
    const auto server = start();
    // Several lines count as one list, and the coding's name is compared without regard to case. A
    // q of 0 refuses gzip, and a * on another line does not bring it back. Without the header the
    // file is sent plain.
    const std::pair<const char*, bool> cases[] = {
        {"Accept-Encoding: br\r\nAccept-Encoding: GZIP\r\n", true},
        {"Accept-Encoding: gzip;q=0\r\n", false},
        {"Accept-Encoding: gzip;q=0\r\nAccept-Encoding: *\r\n", false},
        {"", false},
    };
    for (const auto& [fields, gzip] : cases) {
        const auto replies = parse(exchange(server->port(), std::string("GET /app/main.js HTTP/1.1\r\nHost: x\r\n") +
                                                                fields + "Connection: close\r\n\r\n"));
        ASSERT_EQ(replies.size(), 1u) << fields;
        EXPECT_EQ(replies[0].status, 200) << fields;
        // Exactly one such header counts as encoded; a doubled one would fail the case that
        // expects gzip.
        const bool encoded = std::ranges::count(replies[0].headers, std::make_pair(std::string("Content-Encoding"),
                                                                                   std::string("gzip"))) == 1;
        EXPECT_EQ(encoded, gzip) << fields;
        // Both branches become an optional string, so a body that does not decode is simply
        // unequal to the text. Either way the client must end up with the same content.
        EXPECT_EQ(gzip ? app_cache_test::gunzip(replies[0].body) : replies[0].body, std::string(200 * 1024, 'j'))
            << fields;
    }
}

// The answer's bytes are read from the bundle's mapping while they are written: a new version mounted (and
// the old file deleted) before the client has read them must not cut or change what it gets.
TEST_F(LocalServer, AnAnswerBeingWrittenWhenANewVersionIsMountedSendsTheOldBytesWhole) {
    // Two seeds give the versions different texts of equal size, so a mix of old and new bytes
    // cannot pass for the old text.
    const std::string old_text = app_cache_test::random_text(8 << 20, 3);
    const std::string new_text = app_cache_test::random_text(8 << 20, 4);
    app_cache_test::write_bundle(dir_ / "big/1.zip", {entry("index.html", "one"), entry("big.js", old_text)});
    app_cache_test::write_bundle(dir_ / "big/2.zip", {entry("index.html", "two"), entry("big.js", new_text)});
    const auto server = start();
    for (const char* encoding : {"gzip", "identity"}) {
        SCOPED_TRACE(encoding);
        // The second round needs this again, since the first one left version 2 mounted.
        ASSERT_TRUE(mount("big", "1"));
        asio::io_context io;
        tcp::socket socket(io);
        socket.open(tcp::v4());
        // A small window, so that the answer waits on this client for most of its length.
        socket.set_option(asio::socket_base::receive_buffer_size(4096));
        socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
        asio::write(socket, asio::buffer("GET /big/big.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: " +
                                         std::string(encoding) + "\r\nConnection: close\r\n\r\n"));
        // Takes just the status line, so the answer is known to be under way and nearly all of it
        // is still unread when the new version is mounted.
        std::string reply(15, '\0');
        asio::read(socket, asio::buffer(reply));
        ASSERT_EQ(reply, "HTTP/1.1 200 OK");
        ASSERT_TRUE(mount("big", "2"));
        const auto renamed = dir_ / "big/1.zip.old";
        // The file loses its name and is then deleted while the server is still sending from it.
        // On Linux the contents live on as long as a mapping or descriptor holds them, which is
        // what the old answer depends on.
        std::filesystem::rename(dir_ / "big/1.zip", renamed);
        std::filesystem::remove(renamed);
        boost::system::error_code ec;
        // The buffer appends to what the string already holds, so after this it is the complete
        // response, status line included, as parse needs it.
        asio::read(socket, asio::dynamic_buffer(reply), ec);
        const auto replies = parse(reply);
        ASSERT_EQ(replies.size(), 1u);
        const std::string& body = replies[0].body;
        if (std::string_view(encoding) == "gzip") {
            const auto decoded = app_cache_test::gunzip(body);
            ASSERT_TRUE(decoded.has_value()) << "a cut or changed member: " << body.size() << " bytes";
            EXPECT_TRUE(*decoded == old_text);
        } else {
            EXPECT_TRUE(body == old_text) << body.size();
        }
        // The round deleted this file; the next one mounts it again.
        app_cache_test::write_bundle(dir_ / "big/1.zip", {entry("index.html", "one"), entry("big.js", old_text)});
    }
}

// Requests are read as their bytes come: a head cut anywhere, a body after its head (by length or in chunks),
// and the next request in the same piece as the end of the last one are all answered, each once.
TEST_F(LocalServer, AnswersRequestsThatArriveInPieces) {
    const auto server = start();
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    // Four requests in ten pieces. The method is cut after "GE", and the fourth piece ends the
    // first head and begins the second request. The body "abc" arrives as "a" and "bc", the latter
    // together with the start of the third request. That one sends its body as a chunk of 3, cut
    // after "ab", and the final GET asks for an unknown app and closes.
    const std::vector<std::string> pieces = {"GE", "T /app/ HTTP/1.1\r\nHo", "st: x\r\n", "\r\nPOST /app/ HTTP/1.1\r\n",
                                             "Host: x\r\nContent-Length: 3\r\n\r\n", "a", "bcPOST /app/ HTTP/1.1\r\n",
                                             "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", "c\r\n0\r\n\r\n",
                                             "GET /nope/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"};
    for (const std::string& piece : pieces) {
        asio::write(socket, asio::buffer(piece));
        // A moment for the server to read each piece on its own; read together they must give the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string reply;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(reply), ec);
    const auto replies = parse(reply);
    // A body byte mistaken for the start of a request, or a request lost at a seam, would change
    // this count.
    ASSERT_EQ(replies.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(replies[i].status, 200) << i;
        EXPECT_EQ(replies[i].body, "<h1>home</h1>") << i;
    }
    EXPECT_EQ(replies[3].status, 404);
}

TEST_F(LocalServer, KeepsConnectionsAliveAndAnswersInOrder) {
    const auto server = start();
    // The 404 in the middle must not end the connection, or the third answer would be missing.
    const auto replies = parse(exchange(server->port(), "GET /app/ HTTP/1.1\r\nHost: x\r\n\r\n"
                                                        "GET /nope/ HTTP/1.1\r\nHost: x\r\n\r\n"
                                                        "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(replies[1].status, 404);
    EXPECT_EQ(replies[1].body, "App not found: nope");
    EXPECT_THAT(replies[1].headers[0], Pair("Content-Type", "text/plain; charset=UTF-8"));
    EXPECT_EQ(replies[2].status, 400);
    EXPECT_EQ(replies[2].body, "Missing app name in URL path");
}

TEST_F(LocalServer, AnswersHttp10InItsOwnVersionAndKeepsAliveOnlyWhenAsked) {
    const auto server = start();
    // HTTP/1.0 closes unless asked otherwise, so exchange returns although the request says
    // nothing about it, and the answer carries no Connection header.
    const std::string closing = exchange(server->port(), "GET /app/ HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(closing.starts_with("HTTP/1.0 200 OK\r\n")) << closing.substr(0, 40);
    const auto closed = parse(closing);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_THAT(header_names(closed[0]), ElementsAre("Content-Type", "Cache-Control", "Access-Control-Allow-Origin",
                                                     "X-Content-Type-Options", "Content-Length", "Date"));

    // The second request travels on the same connection, so its answer is the proof that
    // keep-alive was honoured and not just announced.
    const auto kept = parse(exchange(server->port(), "GET /app/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                                                     "GET /app/main.js HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].headers.back(), std::make_pair(std::string("Connection"), std::string("keep-alive")));
    EXPECT_EQ(kept[0].body, "<h1>home</h1>");
    EXPECT_EQ(kept[1].body.size(), 200u * 1024);
}

TEST_F(LocalServer, RefusesWhatIsNoHttpRequest) {
    const auto server = start();
    // The text does not ask for a close, yet one 400 is all that comes back before the connection
    // ends.
    const auto replies = parse(exchange(server->port(), "NOT HTTP AT ALL\r\n\r\n"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 400);
}

TEST_F(LocalServer, ClosesIdleConnections) {
    ServerOptions options;
    // Short, so that the test does not have to wait long for the server to give up. The reply is
    // expected to be empty: the connection is closed without an error answer.
    options.idle_timeout = std::chrono::milliseconds(100);
    const auto server = start(std::nullopt, options);
    // A request that never ends: the server gives up on it instead of holding the connection.
    EXPECT_EQ(exchange(server->port(), "GET /app/ HTTP/1.1\r\n"), "");
}

TEST_F(LocalServer, KeepsThePreferredPortOrFallsBackWhenItIsTaken) {
    // Outlives the block below, whose end destroys the first server and frees the port for the
    // second part of the test.
    std::uint16_t first_port = 0;
    {
        const auto first = start();
        first_port = first->port();
        // The first server is still listening here, which is what makes its port busy.
        EXPECT_NE(start_elsewhere_than(first_port), nullptr);
    }
    // Created after the block, so it sees only the log lines of the second start.
    sirm::log::Capture log;
    const auto again = start(first_port);
    EXPECT_EQ(again->port(), first_port);
    EXPECT_TRUE(log.contains(sirm::log::Level::info, kHttpServerTarget, "Using preferred port " + std::to_string(first_port)));
    EXPECT_EQ(parse(exchange(again->port(), "GET /app/ HTTP/1.0\r\n\r\n"))[0].status, 200);
}

// A listener of another program on ::1, where the web views look for localhost first; empty where the system
// has no IPv6 loopback.
std::optional<tcp::acceptor> listen_on_ipv6_loopback(asio::io_context& io) {
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(tcp::v6(), ec);
    // Each step runs only if the ones before it succeeded. Port 0 lets the system choose a free
    // one, which stays taken for as long as the returned acceptor lives.
    if (!ec) acceptor.bind({asio::ip::address_v6::loopback(), 0}, ec);
    if (!ec) acceptor.listen(16, ec);
    if (ec) return std::nullopt;
    return acceptor;
}

TEST_F(LocalServer, ServesItsPortOnBothLoopbackAddressesAndTakesNoPortAnotherProgramHoldsOnIpv6) {
    asio::io_context io;
    auto other = listen_on_ipv6_loopback(io);
    if (!other) GTEST_SKIP() << "no IPv6 loopback on this system";
    // The port is held on ::1 alone and may well be free on 127.0.0.1. The server must still pass
    // it over, since it could not answer there on both addresses.
    const std::uint16_t held = other->local_endpoint().port();

    const auto server = start_elsewhere_than(held);
    ASSERT_NE(server, nullptr);
    for (const char* address : {"127.0.0.1", "::1"}) {
        const auto replies = parse(exchange(server->port(), "GET /app/ HTTP/1.0\r\n\r\n", address));
        ASSERT_EQ(replies.size(), 1U) << address;
        EXPECT_EQ(replies[0].status, 200) << address;
        EXPECT_EQ(replies[0].body, "<h1>home</h1>") << address;
    }
}

// The inodes of the sockets whose local port is `port` (the server's listeners and connections), read from
// the kernel's tables rather than from descriptors the server may be closing meanwhile.
std::set<std::string> server_socket_inodes(std::uint16_t port) {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The columns are separated by spaces, and pairs such as the two queue sizes are
            // joined by a colon into a single word, so ten reads reach the inode. Only the local
            // address and the inode are used.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.rfind(':');
            // Rows with inode 0 belong to no open socket file, such as connections in TIME_WAIT,
            // and no descriptor could point to them.
            if (colon == std::string::npos || inode.empty() || inode == "0") continue;
            // The port is written in hexadecimal: for "0100007F:1F90" the part after the colon is
            // 1F90, or 8080. The test's own client has this port as its remote address, not its
            // local one, and is left out.
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
        }
    }
    return inodes;
}

// What a program started from this process finds open: `ls -l` of its own descriptors.
std::string descriptors_of_a_child() {
    int out[2];
    // With close-on-exec the child does not keep the pipe's original ends, only the copy made as
    // its standard output, for which dup2 clears the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return "pipe2 failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char ls[] = "ls";
    char flags[] = "-l";
    char dir[] = "/proc/self/fd";
    char* argv[] = {ls, flags, dir, nullptr};
    char* envp[] = {nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ls", &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // Has to come before the reading: while this process still holds a write end, the loop below
    // would never see the end of the output.
    close(out[1]);
    std::string listing;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) listing.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    if (spawned != 0) return "posix_spawnp failed";
    // The child is waited for only after its output was read to the end; the other way round, a
    // listing larger than the pipe would block both sides. A failed spawn has left no child to
    // wait for.
    waitpid(child, nullptr, 0);
    return listing;
}

TEST_F(LocalServer, ChildProcessesInheritNoneOfItsSockets) {
    const auto server = start();
    // A kept-alive connection, answered, so that the server holds an accepted socket too.
    asio::io_context io;
    tcp::socket client(io);
    client.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    asio::write(client, asio::buffer(std::string("GET /app/ HTTP/1.1\r\nHost: localhost\r\n\r\n")));
    std::string reply;
    // Once the page has arrived, the server has accepted the connection. The client stays open to
    // the end of the test, so the server's side is still there when the child is started.
    asio::read_until(client, asio::dynamic_buffer(reply), "<h1>home</h1>");

    const std::set<std::string> inodes = server_socket_inodes(server->port());
    // Two is the minimum; with a listener on ::1 as well there are three.
    ASSERT_GE(inodes.size(), 2U);  // a listener and the connection
    const std::string listing = descriptors_of_a_child();
    ASSERT_THAT(listing, ::testing::HasSubstr("/proc/"));  // ls listed its own descriptors
    for (const std::string& inode : inodes) {
        // In the listing a socket shows as a link to "socket:[12345]". The closing bracket keeps a
        // shorter inode from matching the beginning of a longer one.
        EXPECT_THAT(listing, ::testing::Not(::testing::HasSubstr("socket:[" + inode + "]")));
    }
}

TEST_F(LocalServer, PreferredPortZeroCountsAsNone) {
    sirm::log::Capture log;
    // Here the optional holds a value, unlike in a plain start(), so this checks that 0 is treated
    // like an absent preference: a real port is found, and the log does not speak of a preferred
    // one.
    const auto server = start(0);
    EXPECT_NE(server->port(), 0);
    for (const auto& line : log.lines()) EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("preferred")));
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
