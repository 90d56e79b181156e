/*
 * Serves canned HTTP answers to the code under test. The constructor opens a listening socket and
 * starts one thread, which accepts a connection, reads the request header, looks the path up and
 * replies. Tests call answer and requests from their own thread, so one mutex guards the table of
 * answers and the record of requests. The destructor stops the thread before it gives up the
 * socket.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater tests: fixed answers by path, one connection at a
// time, and a record of the request headers it saw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// How the server replies on one path. By default the body goes out with its Content-Length; the
// two flags switch to other ways of replying, and `silent` makes the remaining fields irrelevant.
struct Answer {
    int status = 200;
    std::string body;
    std::string headers{};  // further header lines, each ending in "\r\n"
    bool chunked = false;   // no Content-Length: the body as one chunk
    bool silent = false;    // reads the request and never answers, until the client gives up
};

class LocalServer {
public:
    LocalServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so servers in parallel runs do not collide.
        // getsockname then tells which one it was, in network byte order.
        address.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer() {
        // Set before the shutdown, so that a thread busy with a client sees it when it comes back
        // to the loop. The join waits for that client, so a client on a silent path has to let go
        // before the server is destroyed.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);  // wakes the blocked accept
        thread_.join();
        ::close(fd_);  // only now: a descriptor closed under a running accept may be reused meanwhile
    }

    // May be called while the server runs. A second answer for the same path replaces the first
    // from the next request on.
    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // arrive.
    [[nodiscard]] std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            // A failed accept ends the thread; this is the way out once the destructor has shut
            // the socket down.
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // A header may come in several pieces, so reading goes on until the blank line that
            // ends it. If the client hangs up early, what has arrived is still recorded.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Cuts out the text between the first two spaces. In "GET /a HTTP/1.1" the spaces are
            // at 3 and 6, so two characters from 4 on give "/a". A query string stays part of the
            // path and has to be in the key given to answer.
            const auto path_begin = request.find(' ') + 1;
            const std::string path = request.substr(path_begin, request.find(' ', path_begin) - path_begin);
            // Used for paths nobody registered. A registered answer is copied over it under the
            // lock, so the slow sending below does not hold up the test's thread.
            Answer answer{404, "not found"};
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                if (const auto it = answers_.find(path); it != answers_.end()) answer = it->second;
            }
            if (answer.silent) {
                // Reads and drops data until the client closes its side. Further clients wait in
                // the meantime, as there is only one serving thread.
                while (::recv(client, buffer, sizeof buffer, 0) > 0) {
                }
                ::close(client);
                continue;
            }
            std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n" + answer.headers;
            if (answer.chunked) {
                char size[32];
                // Chunk sizes are hexadecimal: a body of 26 bytes is announced as "1a". The chunk
                // of size 0 that follows it ends the body.
                std::snprintf(size, sizeof size, "%zx", answer.body.size());
                response += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + std::string(size) + "\r\n" +
                            answer.body + "\r\n0\r\n\r\n";
            } else {
                response += "Content-Length: " + std::to_string(answer.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.body;
            }
            std::size_t sent = 0;
            while (sent < response.size()) {
                // send may take only part of the data, so the loop goes on from there.
                // MSG_NOSIGNAL turns a client that hung up into an error return; otherwise SIGPIPE
                // would end the test process.
                const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    // Mutable so that the const method requests can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace test_support
