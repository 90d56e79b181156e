#pragma once
// A raw HTTP/1.1 client for the fault tests: sends bytes exactly as given and reads the answers, with a
// receive timeout so that a server that never answers fails the test instead of hanging it.
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace app_cache_faults {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class RawClient {
  public:
    explicit RawClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

    // False when the server closed or reset the connection before taking all of it.
    bool send(const std::string& bytes) {
        boost::system::error_code ec;
        asio::write(socket_, asio::buffer(bytes), ec);
        return !ec;
    }

    // Everything until the server closes (or the timeout); `closed` tells which one happened.
    std::string read_all(bool* closed = nullptr) {
        std::string reply;
        boost::system::error_code ec;
        asio::read(socket_, asio::dynamic_buffer(reply), ec);
        if (closed) *closed = ec == asio::error::eof || ec == asio::error::connection_reset;
        return reply;
    }

    // Reads until `count` bytes arrived or the read fails.
    std::string read_some_bytes(std::size_t count) {
        std::string reply(count, '\0');
        boost::system::error_code ec;
        const std::size_t n = asio::read(socket_, asio::buffer(reply), ec);
        reply.resize(n);
        return reply;
    }

    tcp::socket& socket() { return socket_; }

  private:
    asio::io_context io_;
    tcp::socket socket_;
};

// The status codes of the answers in `reply`, in order (bodies skipped by their Content-Length).
inline std::vector<int> statuses(const std::string& reply) {
    std::vector<int> out;
    std::size_t at = 0;
    while (at < reply.size()) {
        if (reply.compare(at, 9, "HTTP/1.1 ") != 0 && reply.compare(at, 9, "HTTP/1.0 ") != 0) break;
        out.push_back(std::stoi(reply.substr(at + 9, 3)));
        const auto head_end = reply.find("\r\n\r\n", at);
        if (head_end == std::string::npos) break;
        std::size_t length = 0;
        const auto field = reply.find("Content-Length: ", at);
        if (field != std::string::npos && field < head_end) length = std::stoul(reply.substr(field + 16));
        at = head_end + 4 + length;
    }
    return out;
}

// One well-formed request on a new connection; the status of its answer, or 0 when none came.
inline int fetch_status(std::uint16_t port, const std::string& target) {
    RawClient client(port);
    if (!client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) return 0;
    const auto codes = statuses(client.read_all());
    return codes.size() == 1 ? codes[0] : 0;
}

}  // namespace app_cache_faults
