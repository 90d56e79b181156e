// Mounting a large bundle, answering requests in memory, and answering them over the loopback port.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fixtures/zip/zip_writer.hpp"
#include "window_manager_plugin/app_cache/http_server.hpp"
#include "window_manager_plugin/app_cache/mounted_archives.hpp"
#include "window_manager_plugin/app_cache/protocol_handler.hpp"

namespace {

namespace fs = std::filesystem;
using namespace window_manager_plugin::app_cache;
using sirm::zip::fixtures::FixtureEntry;

// The process id keeps benchmarks running at the same time off each other's file. The exit handler
// calls this again, so it must give the same path throughout a run.
fs::path temp_bundle_path() {
    return fs::temp_directory_path() / ("sirm-app-cache-bench-" + std::to_string(::getpid()) + ".zip");
}

// A bundle of `files` small deflated files plus "small.js" (1 KB) and "large.js" (200 KB), written once.
const fs::path& bundle_path(std::size_t files) {
    // The static is initialised by the first call alone, so `files` counts only then; a later call
    // with another number would still get the first bundle. The callers here all pass 5000.
    static const fs::path path = [files] {
        std::vector<FixtureEntry> entries;
        entries.reserve(files + 2);
        // The zip method number: 8 is deflated, 0 is stored uncompressed.
        const auto add = [&](std::string name, std::string content, std::uint16_t method) {
            FixtureEntry e;
            e.name = std::move(name);
            e.content = std::move(content);
            e.method = method;
            entries.push_back(std::move(e));
        };
        for (std::size_t i = 0; i < files; ++i) {
            add("assets/file-" + std::to_string(i) + ".js", "export const value = " + std::to_string(i) + ";\n", 8);
        }
        add("small.js", sirm::zip::fixtures::sample_text(1024), 0);
        add("large.js", sirm::zip::fixtures::sample_text(200 * 1024), 8);
        const auto bytes = sirm::zip::fixtures::write_archive(entries);
        const fs::path out = temp_bundle_path();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anything mounts it.
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // atexit takes a plain function pointer, so the lambda cannot capture `out` and works the
        // path out again.
        std::atexit([] {
            std::error_code ignored;
            fs::remove(temp_bundle_path(), ignored);
        });
        return out;
    }();
    return path;
}

void BM_MountBundleOf5000Entries(benchmark::State& state) {
    const fs::path& path = bundle_path(5000);
    for (auto _ : state) {
        // A new map for each iteration, so every mount starts from nothing; its destruction falls
        // inside the timed loop as well.
        ArchiveMap archives;
        auto mounted = mount_archive(archives, {"app", "1", path});
        if (!mounted) state.SkipWithError(mounted.error().error.display().c_str());
        benchmark::DoNotOptimize(archives);
    }
}
BENCHMARK(BM_MountBundleOf5000Entries)->Unit(benchmark::kMillisecond);

std::shared_ptr<MountedArchives> mounted_bundle() {
    auto archives = std::make_shared<MountedArchives>();
    // There is no benchmark state here to report a failure through, and timings without the bundle
    // would mean nothing.
    if (!mount_archive(archives->archives, {"app", "1", bundle_path(5000)})) std::abort();
    return archives;
}

void BM_HandleRequest(benchmark::State& state, const char* target) {
    // Mounted before the loop, so only the handling of the request is timed.
    const auto archives = mounted_bundle();
    for (auto _ : state) {
        auto response = handle_request(target, *archives);
        benchmark::DoNotOptimize(response.body.data());
    }
}
BENCHMARK_CAPTURE(BM_HandleRequest, small_stored, "/app/small.js");
BENCHMARK_CAPTURE(BM_HandleRequest, large_deflated, "/app/large.js");
// The bundle has no none.css, so this times the answer to a path that is not found in it.
BENCHMARK_CAPTURE(BM_HandleRequest, missing_falls_back, "/app/none.css");

// One keep-alive connection, one request after the other.
void BM_ServeOverLoopback(benchmark::State& state, const char* path) {
    const auto archives = mounted_bundle();
    auto server = start_http_server(archives, std::nullopt);
    if (!server) {
        state.SkipWithError(server.error().message.c_str());
        return;
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), (*server)->port()});
    // HTTP/1.1 keeps the connection open unless told otherwise, which lets each iteration reuse
    // the socket.
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(request));
        // read_until may read past the blank line, so the buffer can already hold part of the
        // body; `head` counts only up to and including the blank line. With a head of 150, a
        // length of 1024 and 600 bytes in the buffer, 574 more are read.
        const std::size_t head = boost::asio::read_until(socket, boost::asio::dynamic_buffer(buffer), "\r\n\r\n");
        const auto at = buffer.find("Content-Length: ");
        // "Content-Length: " is 16 characters long, and the search is case-sensitive, so the
        // server must spell it just so. stoul stops at the line's end.
        const std::size_t length = std::stoul(buffer.substr(at + 16));
        if (buffer.size() < head + length) {
            boost::asio::read(socket, boost::asio::dynamic_buffer(buffer),
                              boost::asio::transfer_exactly(head + length - buffer.size()));
        }
        // Leaves the buffer starting at the next answer's head, which the search for the length
        // relies on.
        buffer.erase(0, head + length);
        // Bodies only, so the reported throughput leaves out the heads.
        bytes += length;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_ServeOverLoopback, small_stored, "/app/small.js");
BENCHMARK_CAPTURE(BM_ServeOverLoopback, large_deflated, "/app/large.js");

}  // namespace

BENCHMARK_MAIN();
