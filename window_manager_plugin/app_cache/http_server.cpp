#include "window_manager_plugin/app_cache/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/accept_encoding.hpp"
#include "window_manager_plugin/app_cache/file_memory.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"
#include "window_manager_plugin/app_cache/whole_gzip_members.hpp"

namespace window_manager_plugin::app_cache {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kHttpServerTarget = "window_manager_plugin::app_cache::http_server";
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

// The date in the form HTTP prescribes, independent of the process locale; formatted once a second per
// serving thread.
std::string_view http_date() {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local std::time_t formatted = -1;
    thread_local char text[40];
    thread_local std::size_t length = 0;
    const std::time_t now = std::time(nullptr);
    if (now != formatted) {
        std::tm t{};
        ::gmtime_r(&now, &t);
        const int written = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday],
                                          t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
        length = written > 0 ? std::min(static_cast<std::size_t>(written), sizeof text - 1) : 0;
        formatted = now;
    }
    return {text, length};
}

// What serving a request needs of it, read by the HTTP parser without keeping its other fields: storing every
// field of a web view's request (a dozen, each allocated) cost more than the rest of the parse. A body is read
// and dropped, within the same limits as before, so the next request starts where it should.
class RequestHead final : public http::basic_parser<true> {
public:
    http::verb method() const { return method_; }
    std::string_view target() const { return target_; }
    unsigned version() const { return version_; }
    // Whether it takes a gzip body; a field sent on several lines counts as one list.
    bool takes_gzip() const { return encoding_lines_ > 0 && accepts_gzip(accept_encoding_); }

private:
    void on_request_impl(http::verb method, beast::string_view, beast::string_view target, int version,
                         ErrorCode&) override {
        method_ = method;
        target_.assign(target.data(), target.size());
        version_ = static_cast<unsigned>(version);
    }
    void on_response_impl(int, beast::string_view, int, ErrorCode&) override {}
    void on_field_impl(http::field name, beast::string_view, beast::string_view value, ErrorCode&) override {
        if (name != http::field::accept_encoding) return;
        if (encoding_lines_++ > 0) accept_encoding_ += ',';
        accept_encoding_.append(value.data(), value.size());
    }
    void on_header_impl(ErrorCode&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, ErrorCode&) override {}
    std::size_t on_body_impl(beast::string_view body, ErrorCode&) override { return body.size(); }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, ErrorCode&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, ErrorCode&) override { return body.size(); }
    void on_finish_impl(ErrorCode&) override {}

    http::verb method_ = http::verb::unknown;
    std::string target_;
    unsigned version_ = 11;
    std::string accept_encoding_;
    int encoding_lines_ = 0;
};

bool is_parse_error(const boost::system::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category();
}

// The status line and headers of `answer` into `out`: its own headers in their order, then the length of its
// body (also for HEAD, whose body is not sent), the date, and the connection header HTTP/1.x calls for.
void write_head(std::string& out, const Response& answer, unsigned version, bool keep_alive) {
    out.clear();
    out += "HTTP/";
    out += static_cast<char>('0' + version / 10 % 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    out += std::to_string(answer.status);
    out += ' ';
    out += http::obsolete_reason(static_cast<http::status>(answer.status));
    out += "\r\n";
    for (const auto& [name, value] : answer.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(answer.content_length());
    out += "\r\nDate: ";
    out += http_date();
    out += "\r\n";
    if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
    if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
}

// A member's bytes start anywhere in a bundle's file. Sent from an offset inside a page, the file costs the
// kernel about as much as copying the body; sent from a page boundary, a fifth less. So the bytes before the
// body's first page boundary go with the head, and the file is sent from there.
std::size_t bytes_to_page_boundary(std::uint64_t offset) {
    static const auto page = static_cast<std::uint64_t>(std::max(::sysconf(_SC_PAGESIZE), 1L));
    return static_cast<std::size_t>((page - offset % page) % page);
}

ErrorCode last_error() { return {errno, boost::system::system_category()}; }

// Holds back partial segments while set, so that a head, a body sent from a file and a trailer leave in full
// segments; clearing it sends what is left at once.
void cork(tcp::socket& socket, bool on) {
    const int value = on ? 1 : 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// The socket's own calls return at once rather than wait for room or data; set once, when the connection
// begins (the setters ask the kernel each time). write_all and send_file rely on it.
ErrorCode make_non_blocking(tcp::socket& socket) {
    ErrorCode error;
    socket.native_non_blocking(true, error);
    if (!error) socket.non_blocking(true, error);
    return error;
}

// Writes `buffers` with a direct call where the socket has room for them, as it has for almost every answer;
// only what does not fit waits for the socket. An asynchronous write that completes at once still hands its
// completion to the loop, which polls the sockets once more before it runs it.
template <class Buffers>
asio::awaitable<ErrorCode> write_all(tcp::socket& socket, const Buffers& buffers, int flags = 0) {
    ErrorCode error;
    const std::size_t written = socket.send(buffers, static_cast<tcp::socket::message_flags>(flags), error);
    if (error && error != asio::error::would_block) co_return error;
    if (written == asio::buffer_size(buffers)) co_return ErrorCode{};
    beast::buffers_suffix<Buffers> rest(buffers);
    rest.consume(written);
    auto [write_error, rest_written] = co_await asio::async_write(socket, rest, use_tuple);
    co_return write_error;
}

// Sends `length` bytes of the file `descriptor` from `offset`, waiting for room whenever the socket is full.
asio::awaitable<ErrorCode> send_file(tcp::socket& socket, int descriptor, std::uint64_t offset, std::size_t length) {
    auto at = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t sent = ::sendfile(socket.native_handle(), descriptor, &at, length);
        if (sent > 0) {
            length -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0) co_return asio::error::eof;  // the file ended before the bytes its records name
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) co_return last_error();
        auto [wait_error] = co_await socket.async_wait(tcp::socket::wait_write, use_tuple);
        if (wait_error) co_return wait_error;
    }
    co_return ErrorCode{};
}

// Writes the head and, unless `head_only`, the body of `answer`. The body's bytes are used where they lie
// (`answer` keeps a bundle's mapping and file alive until the write ends, also across a new mount).
asio::awaitable<ErrorCode> write_answer(tcp::socket& socket, const std::string& head, const Response& answer,
                                        bool head_only) {
    if (!head_only && answer.body_file && answer.body.size() >= kSendFromFileAt) {
        const std::uint64_t offset = answer.body_file->offset;
        const std::size_t lead = std::min(bytes_to_page_boundary(offset), answer.body.size());
        // A body that ends the answer needs no cork: the head waits for the file's first bytes (MSG_MORE),
        // and the file's last segment leaves as the file ends. A trailer after the body must join its last
        // segment, which only a cork holds back.
        const bool trailer = !answer.after_body.empty();
        if (trailer) cork(socket, true);
        const std::array<asio::const_buffer, 3> start{asio::buffer(head), asio::buffer(answer.before_body),
                                                      asio::buffer(answer.body.data(), lead)};
        ErrorCode error = co_await write_all(socket, start, trailer ? 0 : MSG_MORE);
        if (!error) error = co_await send_file(socket, answer.body_file->descriptor, offset + lead,
                                               answer.body.size() - lead);
        if (!error && trailer) error = co_await write_all(socket, asio::buffer(answer.after_body));
        if (trailer && socket.is_open()) cork(socket, false);
        co_return error;
    }
    // One gathered write: the head, then the body and what frames it.
    std::array<asio::const_buffer, 4> reply{asio::buffer(head)};
    if (!head_only) {
        reply[1] = asio::buffer(answer.before_body);
        reply[2] = asio::buffer(answer.body.data(), answer.body.size());
        reply[3] = asio::buffer(answer.after_body);
    }
    co_return co_await write_all(socket, reply);
}

// What every connection shares.
struct Serving {
    Serving(std::shared_ptr<MountedArchives> archives, const ServerOptions& options)
        : archives(std::move(archives)),
          files(options.max_held_answer_bytes, options.max_kept_file_bytes),
          members(options.max_whole_member_bytes),
          idle_timeout(options.idle_timeout) {}

    std::shared_ptr<MountedArchives> archives;
    FileMemory files;
    WholeGzipMembers members;
    const std::chrono::milliseconds idle_timeout;
};

// One connection and its idle watch. The deadline moves with every request and answer; the watch's timer is
// set again only when it fires, so a request costs no timer update.
struct Connection {
    Connection(tcp::socket socket, std::chrono::milliseconds idle_timeout)
        : socket(std::move(socket)), watch(this->socket.get_executor()), idle_timeout(idle_timeout) {}

    void renew() { deadline = Clock::now() + idle_timeout; }
    void finish() {
        finished = true;
        watch.cancel();
    }

    tcp::socket socket;
    asio::steady_timer watch;
    const std::chrono::milliseconds idle_timeout;
    Clock::time_point deadline = Clock::now() + idle_timeout;
    bool finished = false;
};

// Closes the connection once its deadline passes; the pending read or write then ends with an error.
asio::awaitable<void> watch_connection(std::shared_ptr<Connection> connection) {
    while (!connection->finished) {
        connection->watch.expires_at(connection->deadline);
        co_await connection->watch.async_wait(use_tuple);
        if (!connection->finished && Clock::now() >= connection->deadline) {
            boost::system::error_code ignored;
            connection->socket.close(ignored);
            co_return;
        }
    }
}

asio::awaitable<void> serve_connection(std::shared_ptr<Connection> connection, std::shared_ptr<Serving> serving) {
    struct Finish {
        Connection& connection;
        ~Finish() { connection.finish(); }
    } finish{*connection};
    try {
        auto& socket = connection->socket;
        if (make_non_blocking(socket)) co_return;
        beast::flat_buffer buffer;
        std::string head;
        for (;;) {
            RequestHead request;
            connection->renew();
            auto [read_error, read_bytes] = co_await http::async_read(socket, buffer, request, use_tuple);
            if (read_error == http::error::end_of_stream) break;
            if (read_error) {
                if (is_parse_error(read_error)) {
                    // Not a request we can read: say so and close, the connection state is unknown.
                    static const std::string text = "Bad Request";
                    const Response bad{400, {{"Content-Type", "text/plain; charset=UTF-8"}}, nullptr,
                                       {text.data(), text.size()}};
                    write_head(head, bad, 11, false);
                    const std::array<asio::const_buffer, 2> reply{asio::buffer(head), asio::buffer(bad.body)};
                    connection->renew();
                    co_await asio::async_write(socket, reply, use_tuple);
                }
                break;  // timeouts and resets end the connection quietly
            }
            const bool keep_alive = request.keep_alive();
            // The lookup takes the archives' lock briefly; the file is read after it and written without it.
            const Response answer = handle_request(request.target(), *serving->archives, serving->files,
                                                   request.takes_gzip(), &serving->members);
            if (answer.status == 503) {
                SIRM_LOG_WARN(kHttpServerTarget, "Refused an answer: decompressed files hold {} bytes already",
                              serving->files.held());
            }
            write_head(head, answer, request.version(), keep_alive);
            const bool head_only = request.method() == http::verb::head;
            connection->renew();
            const ErrorCode write_error = co_await write_answer(socket, head, answer, head_only);
            if (write_error) {
                SIRM_LOG_ERROR(kHttpServerTarget, "Error handling request: {}", write_error.message());
                break;
            }
            if (!keep_alive) break;
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
    } catch (const std::exception& e) {
        SIRM_LOG_ERROR(kHttpServerTarget, "Error handling request: {}", e.what());
    } catch (...) {
        SIRM_LOG_ERROR(kHttpServerTarget, "Error handling request: unknown failure");
    }
}

enum class ListenStage { bind, address, listen, ipv6_taken };

struct ListenFailure {
    ListenStage stage;
    boost::system::error_code error;
    std::uint16_t port = 0;  // the port bound, for a failed listen or a taken ::1 side
};

sirm::Result<tcp::acceptor, ListenFailure> open_listener(asio::io_context& context, const asio::ip::address& address,
                                                         std::uint16_t port) {
    tcp::acceptor acceptor(context);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(address, port);
    // Close-on-exec from the start: the web views' processes are started from this process while it serves,
    // and a listener they inherited would keep the port taken after the program ends.
    const int descriptor = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0) {
        return sirm::fail(ListenFailure{ListenStage::bind, {errno, boost::system::system_category()}});
    }
    if (acceptor.assign(endpoint.protocol(), descriptor, ec); ec) {
        ::close(descriptor);
        return sirm::fail(ListenFailure{ListenStage::bind, ec});
    }
    // Lets a restarted program take back its port while connections of the last run linger in TIME_WAIT;
    // on Linux it never lets two listeners share a port.
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) {
        return sirm::fail(ListenFailure{ListenStage::bind, ec});
    }
    if (acceptor.bind(endpoint, ec); ec) return sirm::fail(ListenFailure{ListenStage::bind, ec});
    const auto local = acceptor.local_endpoint(ec);
    if (ec) return sirm::fail(ListenFailure{ListenStage::address, ec});
    if (acceptor.listen(tcp::acceptor::max_listen_connections, ec); ec) {
        return sirm::fail(ListenFailure{ListenStage::listen, ec, local.port()});
    }
    // Connections are taken with accept4 until it would block (see accept_connections).
    if (acceptor.native_non_blocking(true, ec); ec) return sirm::fail(ListenFailure{ListenStage::listen, ec, local.port()});
    return acceptor;
}

std::uint16_t port_of(const tcp::acceptor& acceptor) {
    boost::system::error_code ignored;
    return acceptor.local_endpoint(ignored).port();
}

// Pages are addressed as http://localhost:PORT, and the web views try ::1 before 127.0.0.1. So the port is
// held on both loopback addresses: a ::1 side left to others would let any local program answer for our
// pages, and a refused ::1 costs every new connection a second attempt. Where the system has no IPv6
// loopback, no one can listen there and 127.0.0.1 alone serves.
struct Listeners {
    tcp::acceptor v4;
    std::optional<tcp::acceptor> v6;
};

sirm::Result<Listeners, ListenFailure> open_listeners(asio::io_context& context, std::uint16_t port) {
    auto v4 = open_listener(context, asio::ip::address_v4::loopback(), port);
    if (!v4) return sirm::fail(v4.error());
    const std::uint16_t bound = port_of(*v4);
    auto v6 = open_listener(context, asio::ip::address_v6::loopback(), bound);
    if (v6) return Listeners{std::move(*v4), std::move(*v6)};
    if (v6.error().error == asio::error::address_in_use) {
        return sirm::fail(ListenFailure{ListenStage::ipv6_taken, v6.error().error, bound});
    }
    SIRM_LOG_DEBUG(kHttpServerTarget, "No IPv6 loopback to listen on: {}", v6.error().error.message());
    return Listeners{std::move(*v4), std::nullopt};
}

// How many system-chosen ports are tried whose ::1 side another program already holds.
constexpr int max_port_attempts = 16;

}  // namespace

struct HttpServer::Impl {
    // A serving thread with a context of its own: its connections' reads, writes and timers run on it alone,
    // with no locks and no hand-offs between threads.
    struct Worker {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
        std::thread thread;
    };

    asio::io_context accept_context{1};
    std::optional<Listeners> listeners;
    std::size_t next_worker = 0;  // the accept loops take turns handing connections out, on the accept thread
    std::shared_ptr<Serving> serving;
    std::uint16_t port = 0;
    std::thread accept_thread;
    std::vector<std::unique_ptr<Worker>> workers;

    ~Impl() {
        // Closing the acceptor on its own thread ends the accept loop, and with it that thread's work.
        asio::post(accept_context, [this] {
            boost::system::error_code ignored;
            if (!listeners) return;
            listeners->v4.close(ignored);
            if (listeners->v6) listeners->v6->close(ignored);
        });
        if (accept_thread.joinable()) accept_thread.join();
        for (auto& worker : workers) {
            worker->work.reset();
            worker->context.stop();
        }
        for (auto& worker : workers) {
            if (worker->thread.joinable()) worker->thread.join();
        }
        workers.clear();  // the connections still open end with their contexts
        listeners.reset();
    }

    asio::awaitable<void> accept_loop(tcp::acceptor& acceptor) {
        try {
            co_await accept_connections(acceptor);
        } catch (const std::exception& e) {
            SIRM_LOG_ERROR(kHttpServerTarget, "HTTP server stopped accepting connections: {}", e.what());
        }
    }

    // Each connection's socket is made close-on-exec as it is accepted (accept4), for the same reason as the
    // listener: a child process holding a copy would keep the connection open after the server closed it.
    asio::awaitable<void> accept_connections(tcp::acceptor& acceptor) {
        asio::steady_timer pause(accept_context);
        boost::system::error_code unknown;
        const tcp protocol = acceptor.local_endpoint(unknown).protocol();
        for (;;) {
            auto [waited] = co_await acceptor.async_wait(tcp::acceptor::wait_read, use_tuple);
            if (waited == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            for (;;) {
                const int descriptor = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
                if (descriptor < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    // Out of descriptors and the like: say so, give the system a moment, and keep serving.
                    const boost::system::error_code error(errno, boost::system::system_category());
                    SIRM_LOG_ERROR(kHttpServerTarget, "Failed to accept connection: {}", error.message());
                    pause.expires_after(std::chrono::milliseconds(50));
                    co_await pause.async_wait(use_tuple);
                    if (!acceptor.is_open()) co_return;
                    break;
                }
                serve_accepted(descriptor, protocol);
            }
        }
    }

    void serve_accepted(int descriptor, const tcp& protocol) {
        auto& context = workers[next_worker]->context;
        next_worker = (next_worker + 1) % workers.size();
        tcp::socket socket(context);
        boost::system::error_code ignored;
        if (socket.assign(protocol, descriptor, ignored); ignored) {
            ::close(descriptor);
            return;
        }
        // Answers go out whole in one write; there is nothing to gain from holding back their last segment.
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(std::move(socket), serving->idle_timeout);
        asio::co_spawn(context, watch_connection(connection), asio::detached);
        asio::co_spawn(context, serve_connection(std::move(connection), serving), asio::detached);
    }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;
std::uint16_t HttpServer::port() const { return impl_->port; }

sirm::Result<std::unique_ptr<HttpServer>, IoError> start_http_server(std::shared_ptr<MountedArchives> archives,
                                                                     std::optional<std::uint16_t> preferred_port,
                                                                     ServerOptions options) {
    auto impl = std::make_unique<HttpServer::Impl>();
    impl->serving = std::make_shared<Serving>(std::move(archives), options);

    if (preferred_port && *preferred_port != 0) {
        if (auto listeners = open_listeners(impl->accept_context, *preferred_port)) {
            SIRM_LOG_INFO(kHttpServerTarget, "Using preferred port {}", *preferred_port);
            impl->listeners.emplace(std::move(*listeners));
        } else {
            SIRM_LOG_WARN(kHttpServerTarget, "Port {} is busy, finding new port", *preferred_port);
        }
    }
    // A system-chosen port; a listen that fails on it is tried once more on another one, and one whose ::1
    // side is taken up to max_port_attempts times.
    for (int attempt = 0, failed_listens = 0; !impl->listeners; ++attempt) {
        auto listeners = open_listeners(impl->accept_context, 0);
        if (listeners) {
            impl->listeners.emplace(std::move(*listeners));
            break;
        }
        const auto& [stage, error, bound_port] = listeners.error();
        switch (stage) {
            case ListenStage::bind:
                SIRM_LOG_ERROR(kHttpServerTarget, "Failed to find free port: {}", error.message());
                return sirm::fail(IoError::from(error));
            case ListenStage::address:
                SIRM_LOG_ERROR(kHttpServerTarget, "Failed to get local address: {}", error.message());
                return sirm::fail(IoError::from(error));
            case ListenStage::listen:
                SIRM_LOG_ERROR(kHttpServerTarget, "Failed to bind HTTP server to 127.0.0.1:{}: {}", bound_port, error.message());
                if (failed_listens++ > 0) return sirm::fail(IoError::other(error.message()));
                break;
            case ListenStage::ipv6_taken:
                SIRM_LOG_WARN(kHttpServerTarget, "Port {} is busy on ::1, finding new port", bound_port);
                if (attempt + 1 >= max_port_attempts) return sirm::fail(IoError::from(error));
                break;
        }
    }
    impl->port = port_of(impl->listeners->v4);
    SIRM_LOG_INFO(kHttpServerTarget, "HTTP server listening on http://127.0.0.1:{}", impl->port);

    try {
        for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i) {
            auto& worker = *impl->workers.emplace_back(std::make_unique<HttpServer::Impl::Worker>());
            worker.thread = std::thread([&worker] {
                // sendfile to a client that has gone raises SIGPIPE, which would end the process; blocked on
                // this thread it stays pending and the call fails with EPIPE instead, as a send does.
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                worker.context.run();
            });
        }
        HttpServer::Impl* raw = impl.get();
        asio::co_spawn(impl->accept_context, raw->accept_loop(raw->listeners->v4), asio::detached);
        if (raw->listeners->v6) {
            asio::co_spawn(impl->accept_context, raw->accept_loop(*raw->listeners->v6), asio::detached);
        }
        impl->accept_thread = std::thread([raw] { raw->accept_context.run(); });
    } catch (const std::exception& e) {
        SIRM_LOG_ERROR(kHttpServerTarget, "Failed to start the HTTP server threads: {}", e.what());
        return sirm::fail(IoError::other(e.what()));
    }
    return std::make_unique<HttpServer>(std::move(impl));
}

}  // namespace window_manager_plugin::app_cache
