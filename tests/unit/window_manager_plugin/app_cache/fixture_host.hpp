#pragma once
// A tiny HTTP host on 127.0.0.1 for tests: canned answers per path, including broken and stalled bodies.
// Every connection is answered once and closed.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app_cache_test {

struct Reply {
    enum class Ending { complete, close_early, stall, silent };
    std::string head;  // status line and headers, without the blank line
    std::string body;
    Ending ending = Ending::complete;
    std::size_t cut = 0;  // bytes of the body sent before a close_early or stall

    static Reply ok(std::string body, std::string content_type = "application/octet-stream") {
        return {"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
                    std::to_string(body.size()),
                body};
    }
    static Reply status(int code) {
        return {"HTTP/1.1 " + std::to_string(code) + " Status\r\nContent-Length: 4", code == 304 ? "" : "nope"};
    }
    static Reply redirect(int code, std::string location) {
        return {"HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0",
                ""};
    }
    // Announces the whole body but closes the connection after `cut` bytes of it.
    static Reply broken(std::string body, std::size_t cut) {
        Reply r = ok(std::move(body));
        r.ending = Ending::close_early;
        r.cut = cut;
        return r;
    }
    // Announces the whole body, sends `cut` bytes of it and then nothing, keeping the connection open.
    static Reply stalled(std::string body, std::size_t cut) {
        Reply r = ok(std::move(body));
        r.ending = Ending::stall;
        r.cut = cut;
        return r;
    }
    // Takes the request and answers nothing, keeping the connection open.
    static Reply silent() {
        Reply r;
        r.ending = Ending::silent;
        return r;
    }
};

class FixtureHost {
public:
    FixtureHost() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept_thread_ = std::thread([this] { accept_loop(); });
    }
    ~FixtureHost() {
        stopping_ = true;
        boost::system::error_code ignored;
        // Shutting the listener down wakes the blocked accept; the acceptor is closed only once its thread
        // has left it, since closing changes the acceptor under a running accept.
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        accept_thread_.join();
        acceptor_.close(ignored);
        {
            std::lock_guard lock(mutex_);
            for (auto& socket : sockets_) socket->shutdown(boost::asio::socket_base::shutdown_both, ignored);
        }
        for (auto& t : connection_threads_) t.join();
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    void set(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    int hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return hits_locked(path);
    }
    // Waits until `path` was asked for `count` times.
    void await_hits(const std::string& path, int count) const {
        std::unique_lock lock(mutex_);
        hit_.wait(lock, [&] { return hits_locked(path) >= count; });
    }
    int total_hits() const {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [path, n] : hits_) total += n;
        return total;
    }

private:
    int hits_locked(const std::string& path) const {
        const auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }

    void accept_loop() {
        while (!stopping_) {
            auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
            boost::system::error_code ec;
            acceptor_.accept(*socket, ec);
            if (ec) {
                if (stopping_) return;
                continue;
            }
            std::lock_guard lock(mutex_);
            sockets_.push_back(socket);
            connection_threads_.emplace_back([this, socket] { serve(*socket); });
        }
    }

    void serve(boost::asio::ip::tcp::socket& socket) {
        boost::system::error_code ec;
        boost::asio::streambuf buffer;
        boost::asio::read_until(socket, buffer, "\r\n\r\n", ec);
        if (ec) return;
        std::string request(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
        const auto first_space = request.find(' ');
        const auto second_space = request.find(' ', first_space + 1);
        const std::string path = request.substr(first_space + 1, second_space - first_space - 1);
        Reply reply = Reply::status(404);
        {
            std::lock_guard lock(mutex_);
            ++hits_[path];
            if (const auto it = routes_.find(path); it != routes_.end()) reply = it->second;
        }
        hit_.notify_all();
        if (reply.ending != Reply::Ending::silent) {
            std::string bytes = reply.head + "\r\nConnection: close\r\n\r\n";
            const bool cut = reply.ending != Reply::Ending::complete;
            bytes += cut ? reply.body.substr(0, reply.cut) : reply.body;
            boost::asio::write(socket, boost::asio::buffer(bytes), ec);
        }
        if (reply.ending == Reply::Ending::stall || reply.ending == Reply::Ending::silent) {
            char ignored_byte;
            socket.read_some(boost::asio::buffer(&ignored_byte, 1), ec);  // until the client gives up
        }
        socket.shutdown(boost::asio::socket_base::shutdown_both, ec);
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable hit_;
    std::map<std::string, Reply> routes_;
    std::map<std::string, int> hits_;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
    std::vector<std::thread> connection_threads_;
    std::thread accept_thread_;
};

}  // namespace app_cache_test
