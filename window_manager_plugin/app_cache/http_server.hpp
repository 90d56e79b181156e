#pragma once
// The local HTTP server on the loopback addresses (127.0.0.1 and ::1, one port) that serves the mounted
// bundles to the web views. It keeps its port from run to run where it can (the preferred port is the one
// "app-state.json" recorded).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "window_manager_plugin/app_cache/models.hpp"

namespace window_manager_plugin::app_cache {

struct MountedArchives;

struct ServerOptions {
    // A connection that sends no complete request (or takes no answer) for this long is closed.
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
    // Threads that serve connections, each connection on one of them from its first byte to its last; the
    // acceptor has a thread of its own.
    std::size_t threads = 4;
    // Decompressed files being written to clients hold at most this many bytes together. An answer that would
    // go over it is refused with 503, so that many slow clients asking for large compressed files cannot
    // exhaust memory (each file alone is capped by the zip reader).
    std::size_t max_held_answer_bytes = std::size_t{1} << 30;
    // Of those bytes, at most this many keep recently decompressed files for the next requests that ask for
    // them; kept files make way when an answer needs the room. 0 decompresses every answer anew.
    std::size_t max_kept_file_bytes = std::size_t{64} << 20;
    // Large deflated files kept whole as gzip members, each in an unnamed file beside its bundle, so that an
    // answer goes out from one file with nothing after it: at most this many bytes together. 0 sends members
    // in parts.
    std::size_t max_whole_member_bytes = std::size_t{64} << 20;
};

class HttpServer {
public:
    ~HttpServer();  // stops serving
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;

    struct Impl;
    explicit HttpServer(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Binds 127.0.0.1, and ::1 where the system has it, on the preferred port when it is free on both (0 counts
// as none), else on a port the system chooses, and serves from then on. The listeners that probed the port
// are the ones that serve, so no other program can take the port in between.
sirm::Result<std::unique_ptr<HttpServer>, IoError> start_http_server(std::shared_ptr<MountedArchives> archives,
                                                                     std::optional<std::uint16_t> preferred_port,
                                                                     ServerOptions options = {});

}  // namespace window_manager_plugin::app_cache
