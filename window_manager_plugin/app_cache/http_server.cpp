#include "window_manager_plugin/app_cache/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "support/log/log.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

namespace window_manager_plugin::app_cache {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kTarget = "window_manager_plugin::app_cache::http_server";
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The date in the form HTTP prescribes, independent of the process locale.
std::string http_date() {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::gmtime_r(&now, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

bool is_parse_error(const boost::system::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category();
}

using SpanResponse = http::response<http::span_body<const char>>;

SpanResponse to_beast(const Response& answer, unsigned version, bool keep_alive, bool head) {
    SpanResponse response{static_cast<http::status>(answer.status), version};
    for (const auto& [name, value] : answer.headers) response.insert(name, value);
    response.body() = answer.body;
    response.prepare_payload();  // Content-Length
    response.set(http::field::date, http_date());
    response.keep_alive(keep_alive);
    if (head) response.body() = {};  // the length stays that of the file
    return response;
}

// The bytes that answers being written hold in memory, against their limit.
class HeldBytes {
public:
    explicit HeldBytes(std::size_t limit) : limit_(limit) {}

    // Takes `bytes` when they fit beside what is held; false leaves everything as it was.
    bool try_take(std::size_t bytes) {
        std::size_t held = held_.load(std::memory_order_relaxed);
        do {
            if (bytes > limit_ - std::min(held, limit_)) return false;
        } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
        return true;
    }
    void give_back(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> held_ = 0;
};

// An answer's share of the held bytes, given back when the answer has been written or dropped.
class HeldShare {
public:
    HeldShare(std::shared_ptr<HeldBytes> pool, std::size_t bytes) : pool_(std::move(pool)), bytes_(bytes) {}
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;
    ~HeldShare() {
        if (bytes_ > 0) pool_->give_back(bytes_);
    }

private:
    std::shared_ptr<HeldBytes> pool_;
    std::size_t bytes_;
};

Response busy_response() {
    static const std::string text = "Server busy";
    return Response{503, {{"Content-Type", "text/plain; charset=UTF-8"}, {"Retry-After", "1"}}, nullptr,
                    {text.data(), text.size()}};
}

asio::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<MountedArchives> archives,
                                       std::shared_ptr<HeldBytes> held_bytes, std::chrono::milliseconds idle_timeout) {
    try {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            stream.expires_after(idle_timeout);
            auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, request, use_tuple);
            if (read_error == http::error::end_of_stream) break;
            if (read_error) {
                if (is_parse_error(read_error)) {
                    // Not a request we can read: say so and close, the connection state is unknown.
                    static const std::string text = "Bad Request";
                    Response bad{400, {{"Content-Type", "text/plain; charset=UTF-8"}}, nullptr, {text.data(), text.size()}};
                    auto response = to_beast(bad, 11, false, false);
                    stream.expires_after(idle_timeout);
                    co_await http::async_write(stream, response, use_tuple);
                }
                break;  // timeouts and resets end the connection quietly
            }
            const bool keep_alive = request.keep_alive();
            // Lookup and read under the archives' lock; the write below runs without it.
            Response answer =
                handle_request(std::string_view(request.target().data(), request.target().size()), *archives);
            std::size_t share = answer.held_bytes;
            if (share > 0 && !held_bytes->try_take(share)) {
                SIRM_LOG_WARN(kTarget, "Refused an answer of {} bytes: answers being written hold {} bytes already",
                              share, held_bytes->held());
                answer = busy_response();  // drops the file's bytes here
                share = 0;
            }
            const HeldShare held(held_bytes, share);
            auto response = to_beast(answer, request.version(), keep_alive, request.method() == http::verb::head);
            stream.expires_after(idle_timeout);
            auto [write_error, written] = co_await http::async_write(stream, response, use_tuple);
            if (write_error) {
                SIRM_LOG_ERROR(kTarget, "Error handling request: {}", write_error.message());
                break;
            }
            if (!keep_alive) break;
        }
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    } catch (const std::exception& e) {
        SIRM_LOG_ERROR(kTarget, "Error handling request: {}", e.what());
    } catch (...) {
        SIRM_LOG_ERROR(kTarget, "Error handling request: unknown failure");
    }
}

enum class ListenStage { bind, address, listen };

struct ListenFailure {
    ListenStage stage;
    boost::system::error_code error;
    std::uint16_t port = 0;  // the port bound, for a failed listen
};

sirm::Result<tcp::acceptor, ListenFailure> open_listener(asio::io_context& context, std::uint16_t port) {
    tcp::acceptor acceptor(context);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    if (acceptor.open(endpoint.protocol(), ec); ec) return sirm::fail(ListenFailure{ListenStage::bind, ec});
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
    return acceptor;
}

std::uint16_t port_of(const tcp::acceptor& acceptor) {
    boost::system::error_code ignored;
    return acceptor.local_endpoint(ignored).port();
}

}  // namespace

struct HttpServer::Impl {
    asio::io_context accept_context{1};
    asio::io_context serve_context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> serve_work;
    std::optional<tcp::acceptor> acceptor;
    std::shared_ptr<MountedArchives> archives;
    std::shared_ptr<HeldBytes> held_bytes;
    ServerOptions options;
    std::uint16_t port = 0;
    std::thread accept_thread;
    std::vector<std::thread> serve_threads;

    ~Impl() {
        // Closing the acceptor on its own thread ends the accept loop, and with it that thread's work.
        asio::post(accept_context, [this] {
            boost::system::error_code ignored;
            if (acceptor) acceptor->close(ignored);
        });
        if (accept_thread.joinable()) accept_thread.join();
        serve_work.reset();
        serve_context.stop();
        for (auto& thread : serve_threads) thread.join();
        acceptor.reset();
    }

    asio::awaitable<void> accept_loop() {
        try {
            co_await accept_connections();
        } catch (const std::exception& e) {
            SIRM_LOG_ERROR(kTarget, "HTTP server stopped accepting connections: {}", e.what());
        }
    }

    asio::awaitable<void> accept_connections() {
        asio::steady_timer pause(accept_context);
        for (;;) {
            // Each connection lives on its own strand: several threads run the serving context, and a stream's
            // timer and its reads and writes must never run at once.
            auto [error, socket] = co_await acceptor->async_accept(asio::make_strand(serve_context), use_tuple);
            if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
            if (error) {
                // Out of descriptors and the like: say so, give the system a moment, and keep serving.
                SIRM_LOG_ERROR(kTarget, "Failed to accept connection: {}", error.message());
                pause.expires_after(std::chrono::milliseconds(50));
                co_await pause.async_wait(use_tuple);
                continue;
            }
            auto strand = socket.get_executor();
            asio::co_spawn(strand, serve_connection(std::move(socket), archives, held_bytes, options.idle_timeout),
                           asio::detached);
        }
    }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;
std::uint16_t HttpServer::port() const { return impl_->port; }

sirm::Result<std::unique_ptr<HttpServer>, IoError> start_http_server(std::shared_ptr<MountedArchives> archives,
                                                                     std::optional<std::uint16_t> preferred_port,
                                                                     ServerOptions options) {
    auto impl = std::make_unique<HttpServer::Impl>();
    impl->archives = std::move(archives);
    impl->held_bytes = std::make_shared<HeldBytes>(options.max_held_answer_bytes);
    impl->options = options;

    if (preferred_port && *preferred_port != 0) {
        if (auto listener = open_listener(impl->accept_context, *preferred_port)) {
            SIRM_LOG_INFO(kTarget, "Using preferred port {}", *preferred_port);
            impl->acceptor.emplace(std::move(*listener));
        } else {
            SIRM_LOG_WARN(kTarget, "Port {} is busy, finding new port", *preferred_port);
        }
    }
    // A system-chosen port; a listen that fails on it is tried once more on another one.
    for (int attempt = 0; !impl->acceptor; ++attempt) {
        auto listener = open_listener(impl->accept_context, 0);
        if (listener) {
            impl->acceptor.emplace(std::move(*listener));
            break;
        }
        const auto& [stage, error, bound_port] = listener.error();
        switch (stage) {
            case ListenStage::bind:
                SIRM_LOG_ERROR(kTarget, "Failed to find free port: {}", error.message());
                return sirm::fail(IoError::from(error));
            case ListenStage::address:
                SIRM_LOG_ERROR(kTarget, "Failed to get local address: {}", error.message());
                return sirm::fail(IoError::from(error));
            case ListenStage::listen:
                SIRM_LOG_ERROR(kTarget, "Failed to bind HTTP server to 127.0.0.1:{}: {}", bound_port, error.message());
                if (attempt > 0) return sirm::fail(IoError::other(error.message()));
        }
    }
    impl->port = port_of(*impl->acceptor);
    SIRM_LOG_INFO(kTarget, "HTTP server listening on http://127.0.0.1:{}", impl->port);

    try {
        impl->serve_work.emplace(impl->serve_context.get_executor());
        HttpServer::Impl* raw = impl.get();
        asio::co_spawn(impl->accept_context, raw->accept_loop(), asio::detached);
        impl->accept_thread = std::thread([raw] { raw->accept_context.run(); });
        for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i) {
            impl->serve_threads.emplace_back([raw] { raw->serve_context.run(); });
        }
    } catch (const std::exception& e) {
        SIRM_LOG_ERROR(kTarget, "Failed to start the HTTP server threads: {}", e.what());
        return sirm::fail(IoError::other(e.what()));
    }
    return std::make_unique<HttpServer>(std::move(impl));
}

}  // namespace window_manager_plugin::app_cache
