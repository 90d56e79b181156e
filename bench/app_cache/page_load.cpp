// A page load against a server on 127.0.0.1: every path of the page fetched once over a few keep-alive
// connections, as a web view fetches a page's files, timed from the first request to the last answer read.
//   page_load PORT CONNECTIONS LOADS HEADERS_FILE PATH...
// HEADERS_FILE holds the request's header lines ("Name: value", one a line, no Host). Prints one line:
// loads, median and 99th percentile of a load's time in milliseconds, and loads per second. Fails on any
// answer other than 200 with a length, and on an answer whose length differs from the first answer's for
// that path (a body that changed between loads).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <barrier>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One blocking keep-alive connection, used by a single thread. `pending_` holds bytes received but
// not yet consumed. A fetch either consumes its whole answer or throws; after a throw the position
// in the stream is unknown, so the connection must not be used again.
class Connection {
public:
    explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("connect: " + std::string(std::strerror(errno)));
        }
        // Sends a small request at once instead of holding it back until earlier data is
        // acknowledged.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { ::close(fd_); }

    // Sends the request and reads its whole answer; returns the body's length.
    std::size_t fetch(const std::string& request) {
        for (std::size_t sent = 0; sent < request.size();) {
            // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return, where SIGPIPE would end the process.
            const auto n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send: " + std::string(std::strerror(errno)));
            sent += static_cast<std::size_t>(n);
        }
        std::size_t head_end;
        while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) receive();
        const std::string head = pending_.substr(0, head_end);
        pending_.erase(0, head_end + 4);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) throw std::runtime_error("answer: " + head.substr(0, 40));
        const std::size_t length = content_length(head);
        // The head's reads may have brought part of the body. With a body of 200000 bytes and a
        // 184-byte head in a first read of 16384, 16200 are here already and 183800 are left to
        // read and discard.
        std::size_t have = std::min(length, pending_.size());
        pending_.erase(0, have);
        while (have < length) {
            const std::size_t got = receive_discarding(length - have);
            have += got;
        }
        return length;
    }

private:
    static std::size_t content_length(const std::string& head) {
        // Starts at the first line break, so the status line is skipped; `at + 2` is where a
        // header's name begins.
        for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
            static constexpr std::string_view name = "content-length:";
            // Later lines have even less text after them, so none could hold the name either.
            if (head.size() - (at + 2) < name.size()) break;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                // Header names are case-insensitive; `name` is already in lower case.
                same = std::tolower(static_cast<unsigned char>(head[at + 2 + i])) == name[i];
            }
            if (!same) continue;
            std::size_t value_at = at + 2 + name.size();
            while (value_at < head.size() && head[value_at] == ' ') ++value_at;
            std::size_t length = 0;
            std::from_chars(head.data() + value_at, head.data() + head.size(), length);
            return length;
        }
        throw std::runtime_error("answer without Content-Length");
    }

    void receive() {
        char chunk[16384];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero means the peer closed the connection, a negative value an error; neither can
        // complete an answer.
        if (n <= 0) throw std::runtime_error("connection closed by the server");
        pending_.append(chunk, static_cast<std::size_t>(n));
    }

    // Reads body bytes straight into a scratch buffer; keeps what belongs to the next answer (none here,
    // since requests are not pipelined).
    std::size_t receive_discarding(std::size_t wanted) {
        // Asking for no more than the body still lacks leaves anything after it in the socket.
        const auto n = ::recv(fd_, scratch_.data(), std::min(wanted, scratch_.size()), 0);
        if (n <= 0) throw std::runtime_error("connection closed by the server");
        return static_cast<std::size_t>(n);
    }

    int fd_;
    std::string pending_;
    std::vector<char> scratch_ = std::vector<char>(1 << 20);
};

// Nearest-rank percentile: of 10 values, 0.5 gives rank 5 and 0.99 gives 9.9, rounded up to rank
// 10. Sorts its own copy. Needs at least one value, which main ensures by making `loads` at least
// 1.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s PORT CONNECTIONS LOADS HEADERS_FILE PATH...\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    // atoi gives 0 for text that is no number; max raises that to 1.
    const int connections = std::max(1, std::atoi(argv[2]));
    const int loads = std::max(1, std::atoi(argv[3]));
    std::string headers;
    {
        std::ifstream in(argv[4]);
        for (std::string line; std::getline(in, line);) {
            // An empty line would end the request's head early, so blank lines are dropped.
            if (!line.empty()) headers += line + "\r\n";
        }
    }
    std::vector<std::string> requests;
    for (int i = 5; i < argc; ++i) {
        requests.push_back("GET " + std::string(argv[i]) + " HTTP/1.1\r\nHost: 127.0.0.1:" + argv[1] + "\r\n" +
                           headers + "\r\n");
    }
    // A tenth of the loads, at least one, run first and uncounted: 20 for 200 loads, 1 for 5.
    const int warm_up = std::max(1, loads / 10);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // The body length first seen for each path; zero stands for none yet.
    std::vector<std::atomic<std::size_t>> lengths(requests.size());
    // Both barriers wait for every worker plus the main thread, which starts and times each load.
    std::barrier start(connections + 1);
    std::barrier done(connections + 1);
    std::vector<std::thread> workers;
    std::string failure;
    std::mutex failure_lock;
    for (int c = 0; c < connections; ++c) {
        workers.emplace_back([&] {
            std::optional<Connection> connection;
            // A worker that cannot connect still goes through every round below; if it left, the
            // others would wait at the barriers for ever.
            try {
                connection.emplace(port);
            } catch (const std::exception& e) {
                std::lock_guard lock(failure_lock);
                failure = e.what();
                failed = true;
            }
            for (int load = 0; load < warm_up + loads; ++load) {
                start.arrive_and_wait();
                try {
                    // fetch_add hands each path to one worker per load. The connection and
                    // `failed` are tested first, so a worker that cannot go on takes no path.
                    for (std::size_t i; connection && !failed && (i = next.fetch_add(1)) < requests.size();) {
                        const std::size_t length = connection->fetch(requests[i]);
                        std::size_t expected = 0;
                        // Stores the length if the slot is still zero; otherwise `expected`
                        // receives the stored one. After a first 1024, another 1024 passes and
                        // 1000 throws.
                        if (!lengths[i].compare_exchange_strong(expected, length) && expected != length) {
                            throw std::runtime_error("the length of " + std::string(argv[5 + i]) + " changed");
                        }
                    }
                } catch (const std::exception& e) {
                    std::lock_guard lock(failure_lock);
                    failure = e.what();
                    failed = true;
                }
                done.arrive_and_wait();
            }
        });
    }
    std::vector<double> times;
    Clock::duration counted{};
    for (int load = 0; load < warm_up + loads; ++load) {
        // No worker touches `next` between `done` and `start`, so it can be reset here.
        next = 0;
        // The first load's time may include opening the connections, but that load is a warm-up
        // and is not counted.
        const auto t0 = Clock::now();
        start.arrive_and_wait();
        done.arrive_and_wait();
        const auto took = Clock::now() - t0;
        if (load >= warm_up) {
            times.push_back(std::chrono::duration<double, std::milli>(took).count());
            counted += took;
        }
    }
    // Once the workers are joined, `failure` can be read without the lock.
    for (auto& worker : workers) worker.join();
    if (failed) {
        std::fprintf(stderr, "page_load: %s\n", failure.c_str());
        return 1;
    }
    // The sum of the counted loads, not elapsed time, so warm-up and the gaps between loads stay
    // out of the rate: 100 loads in 0.5 seconds print 200.0.
    const double seconds = std::chrono::duration<double>(counted).count();
    std::printf("%d %.3f %.3f %.1f\n", loads, percentile(times, 0.5), percentile(times, 0.99),
                static_cast<double>(loads) / seconds);
    return 0;
}
